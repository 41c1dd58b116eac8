// The LAN sharing service: the shared state behind its one mutex, the
// running flag, the route table served by the host's HTTP server, and the
// state file. One per host, shared by the
// command table and the server threads.
#pragma once

#include "commun/resultat.h"
#include "http/serveur.h"
#include "lan/calendrier_lan.h"
#include "lan/etat_serveur_lan.h"
#include "lan/fichiers_statiques.h"
#include "lan/gzip_reponse.h"
#include "platform/socket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::lan {

constexpr std::uint16_t PORT_PAR_DEFAUT = 47820;
constexpr int PORTS_SUIVANTS_ESSAYES = 9;
constexpr std::size_t TAILLE_MAX_CORPS_LAN_OCTETS = 4194304;
// What one account's phones may make the host hold: changes waiting for
// the principal's pull, and changes sent over the last hour (a club's
// records weigh a few kilobytes; a photo a few hundred). Past either the
// phone is told to wait (429) and nothing is recorded, so one operator
// cannot bloat the host, its state file and every phone's snapshot.
constexpr std::size_t FILE_OCTETS_PAR_COMPTE_MAX = 16u << 20;
constexpr std::size_t FILE_OCTETS_MAX = 64u << 20; // all accounts together
constexpr std::size_t OCTETS_PAR_COMPTE_PAR_HEURE_MAX = 64u << 20;
constexpr std::int64_t FENETRE_BUDGET_MS = 3600000;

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
  [[nodiscard]] ReponseHttp traiterApi(const RequeteHttp &requete);
  [[nodiscard]] std::optional<std::filesystem::path>
  cheminFichierEtatVerrouille() const;
  [[nodiscard]] static std::filesystem::path
  cheminJournal(const std::filesystem::path &fichierEtat);
  // True when damage was found and what was kept must be written anew.
  bool lireFichierEtatVerrouille();
  void noterAvarieVerrouille(const std::filesystem::path &fichier,
                             const std::string &message,
                             const std::filesystem::path &misDeCote);
  bool ecarterDossierVerrouille(const std::filesystem::path &fichier,
                                std::string_view role);
  [[nodiscard]] std::filesystem::path
  copierDeCoteVerrouille(const std::filesystem::path &fichier);
  // Gives every queue entry without a number one (mutex held).
  void numeroterFileVerrouille();
  // Marks the state as to be written (mutex held); an accepted mutation
  // brings what undoes it and goes to the journal, any other change has
  // the whole file rewritten.
  [[nodiscard]] std::uint64_t
  demanderEcritureVerrouille(std::optional<Annulation> annulation = {});
  // Writes the latest state unless a write that covers `generation` is
  // already done (mutex not held). False when the write that covered
  // `generation` failed: every mutation it held has then been taken back.
  [[nodiscard]] bool ecrireEtat(std::uint64_t generation);
  [[nodiscard]] Resultat<Rien> ouvrirEcoute(std::uint16_t portDemande);

  OptionsServiceLan options_;
  FichiersStatiques statiques_;
  http::TableRoutes routes_;

  std::mutex mutex_;
  EtatServeurLan etat_;
  std::atomic<bool> serveurActif_{false};

  // Group commit of the state file: many accepted mutations waiting on
  // one write share it.
  std::uint64_t generationDemandee_ = 0; // under mutex_
  std::mutex mutexFichier_;
  std::uint64_t generationEcrite_ = 0; // under mutexFichier_
  // Generations whose write failed (first, last); under mutexFichier_.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> generationsPerdues_;
  // Accepted mutations not yet on disk, oldest first, with their
  // generation; they are the newest entries of the queue (under mutex_).
  std::deque<std::pair<std::uint64_t, Annulation>> nonDurables_;
  // The state file was read once: its queue is restored only then.
  bool fichierEtatLu_ = false; // under mutex_
  // Journal lines of accepted mutations not yet written, and the number of
  // the last line made; the next write rewrites the whole file instead
  // when `compacter_` (a change other than a mutation, a failed write, the
  // first write). Under mutex_.
  std::string journalEnAttente_;
  std::uint64_t numeroJournal_ = 0;
  bool compacter_ = true;
  std::uint64_t tailleJournal_ = 0; // under mutexFichier_
  // Highest queue number a pull of this process handed out (under mutex_).
  // Not saved: after a restart nothing counts as handed out until the next
  // pull shows it again, so an acknowledgement of before never removes an
  // entry the page may not hold.
  std::uint64_t dernierRemis_ = 0;
  // The changed lists as the last pull handed them out (under mutex_).
  std::optional<nlohmann::json> comptesRemis_;
  std::optional<nlohmann::json> invitationsRemises_;

  // Byte budgets of the phones' changes, by account id (under mutex_).
  struct BudgetCompte {
    std::size_t enFile = 0;
    std::deque<std::pair<std::int64_t, std::size_t>> recus; // time, bytes
    std::size_t recusFenetre = 0;
  };
  std::map<std::string, BudgetCompte, std::less<>> budgets_;
  // Account and size of each queued change (under mutex_).
  std::map<std::string, std::pair<std::string, std::size_t>, std::less<>>
      octetsParOp_;
  std::size_t octetsEnFile_ = 0;
  // A refusal when the change of `octets` bytes from the session `jeton`
  // would pass a budget; the account it counts against otherwise.
  [[nodiscard]] std::optional<ReponseHttp>
  verifierBudgetVerrouille(std::string_view jeton, std::size_t octets,
                           std::string &compte);
  void compterAccepteeVerrouille(const std::string &compte,
                                 const std::string &op, std::size_t octets);
  void oublierEnFileVerrouille(const std::string &op);

  CalendrierLan calendrier_;
  CompresseurGzip gzip_; // snapshot pieces, compressed once each
  // Random per run: a phone's validator from before a restart never
  // matches, even where the revision read back repeats its number.
  const std::string execution_;
  EmpreintesRevisions empreintes_; // under mutex_

  std::mutex mutexEcoute_; // start and stop of the server
  std::unique_ptr<http::ServeurHttp> serveur_;
};

} // namespace kalvor::lan
