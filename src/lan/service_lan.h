// The LAN sharing service: the shared state behind its one mutex, the
// running flag, the listener with its accept thread and connection threads,
// the route dispatch and the state file. One per host, shared by the
// command table and the server threads.
#pragma once

#include "lan/etat_serveur_lan.h"
#include "lan/fichiers_statiques.h"
#include "lan/http.h"
#include "main/resultat.h"
#include "platform/socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kalvor::lan {

constexpr std::uint16_t PORT_PAR_DEFAUT = 47820;
constexpr int PORTS_SUIVANTS_ESSAYES = 9;
constexpr int PAUSE_SANS_CONNEXION_MS = 30;
constexpr int PAUSE_APRES_ECHEC_MS = 60;
// A client that drips its request may hold a thread at most this long, in
// addition to the per-read time-out.
constexpr int DELAI_TOTAL_LECTURE_REQUETE_MS = 60000;

using HorlogeMs = std::function<std::int64_t()>;

struct OptionsServiceLan {
  LecteurFichiersEmbarques lecteurFichiers;
  std::filesystem::path racineSecours = "../dist";
  // Application-data folder; no state file when absent.
  std::optional<std::filesystem::path> dossierDonnees;
  // Milliseconds since 1970; the system clock when empty.
  HorlogeMs horloge;
  // UDP probe targets for the LAN address, in order ("ip:port").
  std::vector<std::string> sondesAdresse = {
      "192.168.1.1:80", "192.168.0.1:80", "192.168.137.1:80", "192.168.43.1:80",
      "10.0.0.1:80",    "172.16.0.1:80",  "8.8.8.8:80"};
};

// `$XDG_DATA_HOME`, else `$HOME/.local/share`; nothing when neither is set.
[[nodiscard]] std::optional<std::filesystem::path> dossierDonneesSysteme();

class ServiceLan {
public:
  explicit ServiceLan(OptionsServiceLan options);
  ServiceLan(const ServiceLan &) = delete;
  ServiceLan &operator=(const ServiceLan &) = delete;
  // Stops accepting and waits for the connections already accepted.
  ~ServiceLan();

  // Host commands.
  [[nodiscard]] Resultat<std::string> demarrer(std::uint16_t port,
                                               const std::string &snapshotJson);
  void arreter();
  [[nodiscard]] std::string etat();
  [[nodiscard]] Resultat<std::string>
  majSnapshot(const std::string &snapshotJson);
  [[nodiscard]] std::string tirerMutations();
  void revoquerSession(const std::string &jeton);

  // One request, as the routing table says; never throws.
  [[nodiscard]] ReponseHttp traiter(const RequeteHttp &requete);

  [[nodiscard]] bool actif() const { return serveurActif_.load(); }
  [[nodiscard]] std::optional<std::filesystem::path> cheminFichierEtat();

private:
  [[nodiscard]] std::int64_t maintenant() const;
  [[nodiscard]] ReponseHttp traiterApi(const RequeteHttp &requete);
  [[nodiscard]] std::optional<std::filesystem::path>
  cheminFichierEtatVerrouille() const;
  void lireFichierEtatVerrouille();
  // Marks the state as to be written (mutex held).
  [[nodiscard]] std::uint64_t demanderEcritureVerrouille();
  // Writes the latest state unless a write that covers `generation` is
  // already done (mutex not held).
  void ecrireEtat(std::uint64_t generation);
  [[nodiscard]] Resultat<Rien> ouvrirEcoute(std::uint16_t portDemande);
  void boucleAcceptation();
  void servirConnexion(const plateforme::Socket &connexion);

  OptionsServiceLan options_;
  FichiersStatiques statiques_;

  std::mutex mutex_;
  EtatServeurLan etat_;
  std::atomic<bool> serveurActif_{false};

  // Group commit of the state file: many accepted mutations waiting on
  // one write share it.
  std::uint64_t generationDemandee_ = 0; // under mutex_
  std::mutex mutexFichier_;
  std::uint64_t generationEcrite_ = 0; // under mutexFichier_

  std::mutex mutexEcoute_; // start/stop of the accept thread
  std::thread filAcceptation_;
  plateforme::Socket ecouteur_; // moved into the accept thread

  std::mutex mutexConnexions_;
  std::condition_variable connexionsTerminees_;
  std::size_t connexionsEnCours_ = 0;
  // Sockets being served, so that the end of the service can cut them
  // instead of waiting for slow clients.
  std::set<const plateforme::Socket *> connexionsActives_;
};

} // namespace kalvor::lan
