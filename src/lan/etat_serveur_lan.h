// The LAN server's shared state and every operation on it. Nothing here
// locks: the owning service holds its one mutex around each call.
#pragma once

#include "lan/http.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvor::lan {

constexpr std::int64_t INACTIVITE_MAX_MS = 300000;
constexpr std::int64_t DUREE_SESSION_MS = 86400000;
constexpr std::size_t OPERATIONS_RETENUES = 1000;
constexpr std::size_t LONGUEUR_MAX_LIBELLE_APPAREIL = 80;

// Identifiers of applied operations, oldest first, with a lookup index.
class OperationsAppliquees {
public:
  [[nodiscard]] bool contient(const std::string &op) const {
    return index_.contains(op);
  }
  void ajouter(const std::string &op);
  // Drops the oldest until `maximum` remain.
  void limiter(std::size_t maximum);
  void remplacer(const nlohmann::json &liste);
  [[nodiscard]] nlohmann::json enJson() const;
  [[nodiscard]] std::size_t taille() const { return ordre_.size(); }

private:
  std::vector<std::string> ordre_;
  std::size_t debut_ = 0; // entries before it are dropped, compacted lazily
  std::unordered_map<std::string, int> index_;
};

struct EtatServeurLan {
  std::string app_nom = "KALVOR";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.kalvor.app";
  nlohmann::json comptes = nlohmann::json::array();
  nlohmann::json invitations = nlohmann::json::array();
  nlohmann::json tombstones = nlohmann::json::array();
  nlohmann::json sessions = nlohmann::json::array();
  nlohmann::json mutations = nlohmann::json::array();
  OperationsAppliquees applied_op_uuids;
  std::string ip = "127.0.0.1";
  nlohmann::json structure = nlohmann::json::object();
  std::map<std::string, nlohmann::json, std::less<>> tables;
  std::uint64_t revision = 1;
  std::uint16_t port = 47820;
  bool comptesModifies = false;
  bool invitationsModifiees = false;

  // Serialised tables and markers, kept between changes so that a snapshot
  // read does not re-serialise thousands of records each time.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>>
      cacheTables;
  std::shared_ptr<const std::string> cacheToutesTables;
  std::shared_ptr<const std::string> cacheTombstones;

  void oublierTable(const std::string &table);
  void oublierTout();
};

// What a route answers, and whether the state file must follow.
struct IssueRoute {
  ReponseHttp reponse;
  bool ecrireEtat = false;
};

[[nodiscard]] ReponseHttp reponseJson(int code, const nlohmann::json &corps);
[[nodiscard]] ReponseHttp refus(int code, std::string_view message);

// Snapshot pushed by the principal device; `revision` always grows by one.
void appliquerSnapshot(EtatServeurLan &etat, const nlohmann::json &snapshot);
// State file content read back at a start.
void lireEtatFichier(EtatServeurLan &etat, const nlohmann::json &fichier,
                     std::int64_t maintenantMs);
[[nodiscard]] std::string contenuEtatFichier(const EtatServeurLan &etat);

[[nodiscard]] bool sessionActive(const nlohmann::json &session,
                                 std::int64_t maintenantMs);
[[nodiscard]] nlohmann::json sessionsActives(const EtatServeurLan &etat,
                                             std::int64_t maintenantMs);
[[nodiscard]] std::string statutServeur(const EtatServeurLan &etat, bool actif,
                                        std::int64_t maintenantMs);
[[nodiscard]] std::string tirerMutations(EtatServeurLan &etat,
                                         std::int64_t maintenantMs);
// Ends every session with that token; true when one matched.
bool revoquerJeton(EtatServeurLan &etat, std::string_view jeton);

[[nodiscard]] nlohmann::json vuePublique(const nlohmann::json &compte);

struct SessionVerifiee {
  nlohmann::json compte; // copy of the account as held now
  std::optional<ReponseHttp> refus;
};
[[nodiscard]] SessionVerifiee verifierSession(EtatServeurLan &etat,
                                              std::string_view jeton,
                                              std::int64_t maintenantMs);

// Routes of the team API. `jetonNeuf` is the token a sign-in would hand out.
[[nodiscard]] ReponseHttp routeInfo(const EtatServeurLan &etat);
[[nodiscard]] ReponseHttp routeSel(const EtatServeurLan &etat,
                                   std::string_view requete);
[[nodiscard]] IssueRoute routeRejoindre(EtatServeurLan &etat,
                                        const nlohmann::json &corps,
                                        std::int64_t maintenantMs);
[[nodiscard]] IssueRoute routeConnexion(EtatServeurLan &etat,
                                        const nlohmann::json &corps,
                                        const std::string &jetonNeuf,
                                        std::int64_t maintenantMs);
[[nodiscard]] IssueRoute routeDeconnexion(EtatServeurLan &etat,
                                          std::string_view jeton);
[[nodiscard]] IssueRoute routeSnapshot(EtatServeurLan &etat,
                                       std::string_view jeton,
                                       std::int64_t maintenantMs);
[[nodiscard]] IssueRoute routeMutation(EtatServeurLan &etat,
                                       std::string_view jeton,
                                       const nlohmann::json &corps,
                                       std::int64_t maintenantMs);

} // namespace kalvor::lan
