// The LAN server's shared state and every operation on it. Nothing here
// locks: the owning service holds its one mutex around each call.
#pragma once

#include "commun/resultat.h"
#include "http/message.h"
#include "lan/garde_acces.h"
#include "lan/invitation_lan.h"
#include "lan/session_lan.h"
#include "lan/snapshot_partiel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvor::lan {

using http::ReponseHttp;
using http::reponseTexte;
using http::RequeteHttp;
using http::TYPE_HTML;
using http::TYPE_JSON;
using http::TYPE_TEXTE;

constexpr std::size_t OPERATIONS_RETENUES = 1000;
// Accepted changes waiting for the principal's pull. A club's phones send a
// handful every 2-second cycle; past this the principal has stopped pulling
// and a phone is told to retry rather than the host growing without end.
constexpr std::size_t MUTATIONS_EN_ATTENTE_MAX = 5000;
constexpr std::size_t LONGUEUR_MAX_LIBELLE_APPAREIL = 80;
// A phone's record: a club's are flat objects of a few hundred bytes. Any
// deeper is refused where it enters, so that every wrapper the host puts
// around a record (write-ahead line, state file, snapshot) stays far inside
// the JSON reader's PROFONDEUR_JSON_MAX.
constexpr std::size_t PROFONDEUR_FICHE_MAX = 32;
constexpr std::size_t TAILLE_MAX_FICHE_OCTETS = 512u * 1024u;
// Nesting of `json` counted up to `limite + 1` (a scalar is 0, `{}` is 1).
[[nodiscard]] std::size_t profondeurJson(const nlohmann::json &valeur,
                                         std::size_t limite);
// The rights a role carries on the team API. Any other value is a reader,
// as in the web interface (both read tests/fixtures/droits-roles.json).
struct DroitsRole {
  bool peutEcrire = false;
  bool peutSupprimer = false;
};
[[nodiscard]] DroitsRole droitsRole(std::string_view role);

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
  // Forgets the latest occurrence of `op` (an accepted change undone).
  void retirer(const std::string &op);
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
  std::vector<InvitationLan> invitations;
  nlohmann::json tombstones = nlohmann::json::array();
  // Phones' changes the principal's store set aside, as it last pushed
  // them: each phone learns of its own on its next snapshot read.
  nlohmann::json refus_mutations = nlohmann::json::array();
  std::vector<SessionLan> sessions;
  nlohmann::json mutations = nlohmann::json::array();
  OperationsAppliquees applied_op_uuids;
  std::string ip = "127.0.0.1";
  nlohmann::json structure = nlohmann::json::object();
  std::map<std::string, nlohmann::json, std::less<>> tables;
  std::uint64_t revision = 1;
  // Revision that the principal's last push (whole or partial) gave, 0
  // before the first: a partial push names it to say what it builds on.
  std::uint64_t revisionPoussee = 0;
  // Tables named by the last whole push; any other table only holds what
  // the queue of unpulled changes put there.
  std::vector<std::string> tablesPoussees;
  // The module tables a phone may change, as the page lists them with its
  // whole push; without the list, the tables of that push.
  std::optional<std::vector<std::string>> tablesModules;
  std::uint16_t port = 47820;
  // Damage found in the state file or its write-ahead file at a start, each
  // with the French notice the page shows (what was kept, where the damaged
  // file went); listed in the server status.
  nlohmann::json avaries = nlohmann::json::array();
  bool comptesModifies = false;
  bool invitationsModifiees = false;
  // Guessing budgets and sign-in challenges; never written to the file.
  GardeAcces garde;

  // Serialised tables and markers, kept between changes so that a snapshot
  // read does not re-serialise thousands of records each time.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>>
      cacheTables;
  std::shared_ptr<const std::string> cacheToutesTables;
  std::shared_ptr<const std::string> cacheTombstones;

  // Place of each record in its table by id, for the mutation routes. A
  // table's entry is dropped with its caches by `oublierTable`, which every
  // change of a table goes through; the route that appends or replaces a
  // record keeps it current itself, and after any other change the next
  // lookup builds it again.
  std::map<std::string, std::unordered_map<std::string, std::size_t>,
           std::less<>>
      positionsParId;

  void oublierTable(const std::string &table);
  void oublierTout();
  // Where the record `id` sits in `liste` (the table `table`), if it is there.
  [[nodiscard]] std::optional<std::size_t>
  positionFiche(const std::string &table, const nlohmann::json &liste,
                const std::string &id);
};

// What an accepted mutation changed, so that it can be taken back when the
// state file that should hold it cannot be written.
struct Annulation {
  Annulation(std::string op, std::string t, std::string i, bool creee = false)
      : op_uuid(std::move(op)), table(std::move(t)), id(std::move(i)),
        tableCreee(creee) {}

  std::string op_uuid;
  std::string table;
  std::string id;
  bool tableCreee = false;
  std::optional<nlohmann::json> avant; // the stored record, if there was one
  std::size_t position = 0;            // its place in the table's list
  nlohmann::json marqueursRetires = nlohmann::json::array();
  bool marqueurAjoute = false;
};

// What a route answers, and whether the state file must follow.
struct IssueRoute {
  IssueRoute() = default;
  IssueRoute(ReponseHttp r, bool ecrire,
             std::optional<Annulation> a = std::nullopt)
      : reponse(std::move(r)), ecrireEtat(ecrire), annulation(std::move(a)) {}

  ReponseHttp reponse;
  bool ecrireEtat = false;
  std::optional<Annulation> annulation; // set for an accepted mutation
};

[[nodiscard]] ReponseHttp reponseJson(int code, const nlohmann::json &corps);
[[nodiscard]] ReponseHttp refus(int code, std::string_view message);

// Replays one queued change onto a table map being rebuilt (from a push,
// or from the state file at a start).
void rejouerEntree(std::map<std::string, nlohmann::json, std::less<>> &tables,
                   const nlohmann::json &entree);
// Snapshot pushed by the principal device; `revision` always grows by one.
void appliquerSnapshot(EtatServeurLan &etat, const nlohmann::json &snapshot);
// Partial push: the records of each table that changed since the push that
// gave `revision_base`, and the other members only when they changed.
// Leaves the state exactly as a whole push of the same data would, or
// untouched with the reason when it cannot (the caller then sends all).
// Malformed data is `Genre::EntreeInvalide`; a push based on another
// revision, or on tables with queued changes, is `Genre::Conflit`.
[[nodiscard]] Resultat<Rien>
appliquerDeltaSnapshot(EtatServeurLan &etat, const nlohmann::json &delta);
[[nodiscard]] nlohmann::json sessionsActives(const EtatServeurLan &etat,
                                             std::int64_t maintenantMs);
[[nodiscard]] std::string statutServeur(const EtatServeurLan &etat, bool actif,
                                        std::int64_t maintenantMs);
// Ends every session with that token; true when one was still open.
bool revoquerJeton(EtatServeurLan &etat, std::string_view jeton);

[[nodiscard]] nlohmann::json vuePublique(const nlohmann::json &compte);

struct SessionVerifiee {
  nlohmann::json compte; // copy of the account as held now
  std::string appareil;  // the session's device label
};
// Refused (`Genre::Refus`, answered 401) with the reason a phone shows.
[[nodiscard]] Resultat<SessionVerifiee>
verifierSession(EtatServeurLan &etat, std::string_view jeton,
                std::int64_t maintenantMs);

// Routes of the team API. `jetonNeuf` is the token a sign-in would hand out.
[[nodiscard]] ReponseHttp routeInfo(const EtatServeurLan &etat);
[[nodiscard]] ReponseHttp routeSel(const EtatServeurLan &etat,
                                   std::string_view requete);
// `adresse` is the client's address, which keys the guessing budgets.
[[nodiscard]] IssueRoute routeRejoindre(EtatServeurLan &etat,
                                        const nlohmann::json &corps,
                                        const std::string &adresse,
                                        std::int64_t maintenantMs);
// A one-time challenge for a sign-in; `nonceNeuf` is the random nonce.
[[nodiscard]] ReponseHttp routeDefi(EtatServeurLan &etat,
                                    const nlohmann::json &corps,
                                    const std::string &nonceNeuf,
                                    const std::string &adresse,
                                    std::int64_t maintenantMs);
[[nodiscard]] IssueRoute routeConnexion(EtatServeurLan &etat,
                                        const nlohmann::json &corps,
                                        const std::string &jetonNeuf,
                                        const std::string &adresse,
                                        std::int64_t maintenantMs);
[[nodiscard]] IssueRoute routeDeconnexion(EtatServeurLan &etat,
                                          std::string_view jeton);
// The snapshot's validator (ETag): the revision and the server's run. A
// revision read back from the state file at a start can repeat a number
// handed out before the restart for other data; the run tells them apart.
[[nodiscard]] std::string validateurSnapshot(std::uint64_t revision,
                                             std::string_view execution);
// True when an If-None-Match value names `validateur` (alone, in a list,
// or weak). "*" and anything that is not a validator of ours name nothing.
[[nodiscard]] bool validateurNomme(std::string_view entete,
                                   std::string_view validateur);
// `validateursConnus` is the If-None-Match the phone sent: when it names
// the current validator the answer is 304 without a body, after the same
// session check as a full read.
// With `empreintes`, every read notes the records' fingerprints at its
// revision; with `partielDemande` too, a validator of this run naming an
// older noted revision is answered with only what changed since
// (`partiel` true, `revision_base` that revision, no `tombstones`).
[[nodiscard]] IssueRoute routeSnapshot(
    EtatServeurLan &etat, std::string_view jeton, std::int64_t maintenantMs,
    std::string_view validateursConnus = {}, std::string_view execution = {},
    EmpreintesRevisions *empreintes = nullptr, bool partielDemande = false);
// `refusCorps`: why the body could not be read, said once the session
// is known (bad text encoding, too deep); empty when it was read.
[[nodiscard]] IssueRoute routeMutation(EtatServeurLan &etat,
                                       std::string_view jeton,
                                       const nlohmann::json &corps,
                                       std::int64_t maintenantMs,
                                       std::string_view refusCorps = {});

} // namespace kalvor::lan
