// The LAN sharing service: the shared state behind its one mutex, the
// running flag, and the route table served by the host's HTTP server, one
// handler per route; the queue of accepted changes and its files are
// FileMutations'. One per host, shared by the command table and the server
// threads.
#pragma once

#include "commun/resultat.h"
#include "commun/verrous.h"
#include "http/serveur.h"
#include "lan/budgets_comptes.h"
#include "lan/calendrier_lan.h"
#include "lan/etat_serveur_lan.h"
#include "lan/fichiers_statiques.h"
#include "lan/file_mutations.h"
#include "lan/gzip_reponse.h"
#include "platform/socket.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::lan {

constexpr std::uint16_t PORT_PAR_DEFAUT = 47820;
constexpr int PORTS_SUIVANTS_ESSAYES = 9;
constexpr std::size_t TAILLE_MAX_CORPS_LAN_OCTETS = 4194304;

using HorlogeMs = std::function<std::int64_t()>;

struct OptionsServiceLan {
  // The page's files, from the one source the host serves.
  LecteurFichiersEmbarques lecteurFichiers;
  // The same files when they are already in memory (the carried ones),
  // nothing otherwise: those are answered by the server's event loop
  // without a hand-off to a worker.
  LecteurFichiersEmbarques lecteurImmediat;
  // Application-data folder; no state file when absent.
  std::optional<std::filesystem::path> dossierDonnees;
  // Milliseconds since 1970; the system clock when empty.
  HorlogeMs horloge;
  // UDP probe targets for the LAN address, in order ("ip:port").
  std::vector<std::string> sondesAdresse = {
      "192.168.1.1:80", "192.168.0.1:80", "192.168.137.1:80", "192.168.43.1:80",
      "10.0.0.1:80",    "172.16.0.1:80",  "8.8.8.8:80"};
};

// The per-user application data folder (`$XDG_DATA_HOME`, else
// `$HOME/.local/share`; `LOCALAPPDATA` on Windows).
[[nodiscard]] std::optional<std::filesystem::path> dossierDonneesSysteme();

class ServiceLan {
public:
  explicit ServiceLan(OptionsServiceLan options);
  ServiceLan(const ServiceLan &) = delete;
  ServiceLan &operator=(const ServiceLan &) = delete;
  // Stops the server: connections in progress are cut.
  ~ServiceLan();

  // Host commands.
  [[nodiscard]] Resultat<std::string> demarrer(std::uint16_t port,
                                               const std::string &snapshotJson);
  void arreter();
  [[nodiscard]] std::string etat();
  [[nodiscard]] Resultat<std::string>
  majSnapshot(const std::string &snapshotJson);
  [[nodiscard]] Resultat<std::string>
  majSnapshotDelta(const std::string &deltaJson);
  // Shows the queue; entries stay in it until acknowledged.
  [[nodiscard]] std::string tirerMutations();
  // Takes the entries with these numbers out of the queue, durably; the
  // numbers of no entry handed out and still queued are ignored. With
  // `comptes` (`invitations`), the account (invitation) list the last pull
  // handed out is stored too: its change flag goes down unless the list
  // changed again since.
  [[nodiscard]] std::string
  acquitterMutations(const std::vector<std::uint64_t> &numeros,
                     bool comptes = false, bool invitations = false);
  void revoquerSession(const std::string &jeton);
  // The team calendar phones subscribe to; gives the path of its address.
  [[nodiscard]] Resultat<std::string> publierCalendrier(std::string ics);

  // One request, as the routing table says; never throws.
  [[nodiscard]] ReponseHttp traiter(const RequeteHttp &requete);
  // The same answer when it is ready in memory and needs no wait (the
  // server's event loop calls it); nothing otherwise.
  [[nodiscard]] std::optional<ReponseHttp>
  traiterImmediat(const RequeteHttp &requete);

  [[nodiscard]] bool actif() const { return serveurActif_.load(); }
  [[nodiscard]] std::optional<std::filesystem::path> cheminFichierEtat();

private:
  [[nodiscard]] std::int64_t maintenant() const;
  // A route's answer, and whether the state file took the change it made.
  struct IssueEcrite {
    IssueRoute issue;
    bool ecrit = true;
  };
  // Runs a route's work on the state under its lock, then waits for the
  // state file when the work changed what it holds.
  [[nodiscard]] IssueEcrite
  executer(const std::function<IssueRoute(std::int64_t)> &travail);
  // One handler per route of the team API.
  [[nodiscard]] ReponseHttp servirInfo(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirSel(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirSnapshot(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirRejoindre(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirDefi(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirConnexion(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirDeconnexion(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirMutation(const RequeteHttp &requete);
  [[nodiscard]] ReponseHttp servirDisponibilite(const RequeteHttp &requete);
  [[nodiscard]] Resultat<Rien> ouvrirEcoute(std::uint16_t portDemande);

  OptionsServiceLan options_;
  FichiersStatiques statiques_;
  http::TableRoutes routes_;

  Mutex mutex_;
  EtatServeurLan etat_ GUARDED_BY(mutex_);
  std::atomic<bool> serveurActif_{false};

  // What each account's phones make the host hold.
  BudgetsComptes budgets_ GUARDED_BY(mutex_);
  // The queue of accepted changes on its way to disk and to the principal;
  // it takes mutex_ itself where it needs the state.
  FileMutations file_;
  // A refusal when the change of `octets` bytes from the session `jeton`
  // would pass a budget; the account it counts against otherwise.
  [[nodiscard]] std::optional<ReponseHttp>
  verifierBudgetVerrouille(std::string_view jeton, std::size_t octets,
                           std::string &compte) REQUIRES(mutex_);

  CalendrierLan calendrier_;
  CompresseurGzip gzip_; // snapshot pieces, compressed once each
  // Random per run: a phone's validator from before a restart never
  // matches, even where the revision read back repeats its number.
  const std::string execution_;
  EmpreintesRevisions empreintes_ GUARDED_BY(mutex_);

  Mutex mutexEcoute_; // start and stop of the server
  std::unique_ptr<http::ServeurHttp> serveur_ GUARDED_BY(mutexEcoute_);
};

} // namespace kalvor::lan
