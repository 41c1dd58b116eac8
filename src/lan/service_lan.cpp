#include "lan/service_lan.h"

#include "files/noms_fichiers.h"

#include "lan/reprise_etat.h"
#include "lan/route_disponibilite.h"
#include "lan/texte.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

using nlohmann::json;

namespace kalvor::lan {
namespace {

constexpr std::size_t OCTETS_JETON = 32;

constexpr const char *CHEMIN_INFO = "/api/wifi/info";
constexpr const char *CHEMIN_SEL = "/api/wifi/salt";
constexpr const char *CHEMIN_SNAPSHOT = "/api/wifi/snapshot";
constexpr const char *CHEMIN_REJOINDRE = "/api/wifi/rejoindre";
constexpr const char *CHEMIN_DEFI = "/api/wifi/defi";
constexpr const char *CHEMIN_CONNEXION = "/api/wifi/login";
constexpr const char *CHEMIN_DECONNEXION = "/api/wifi/logout";
constexpr const char *CHEMIN_MUTATION = "/api/wifi/mutate";
// Names this run of the server in the snapshot's validator.
constexpr std::size_t OCTETS_EXECUTION = 8;

std::optional<std::string> genererJetonSession() {
  auto jeton = plateforme::hexAleatoire(OCTETS_JETON);
  if (!jeton.ok()) {
    return std::nullopt;
  }
  return std::move(jeton).valeur();
}

// "partiel=1" in the query: the phone can lay a partial answer.
bool demandePartielle(std::string_view requete) {
  while (!requete.empty()) {
    const std::size_t et = requete.find('&');
    if (requete.substr(0, et) == "partiel=1") {
      return true;
    }
    if (et == std::string_view::npos) {
      break;
    }
    requete.remove_prefix(et + 1);
  }
  return false;
}

std::string identifiantExecution() {
  auto alea = plateforme::hexAleatoire(OCTETS_EXECUTION);
  if (alea.ok()) {
    return std::move(alea).valeur();
  }
  // Without a random source the start instant still differs between runs.
  return std::to_string(
      std::chrono::system_clock::now().time_since_epoch().count());
}

bool adresseLanUtilisable(const std::array<std::uint8_t, 4> &a) {
  const bool zero = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
  const bool boucle = a[0] == 127;
  const bool liaisonLocale = a[0] == 169 && a[1] == 254;
  return !zero && !boucle && !liaisonLocale;
}

std::string adresseLan(const std::vector<std::string> &sondes) {
  for (const auto &sonde : sondes) {
    const std::size_t deuxPoints = sonde.rfind(':');
    if (deuxPoints == std::string::npos) {
      continue;
    }
    const int port = std::atoi(sonde.c_str() + deuxPoints + 1);
    const auto adresse = plateforme::adresseSortanteVers(
        sonde.substr(0, deuxPoints), static_cast<std::uint16_t>(port));
    if (adresse && adresseLanUtilisable(*adresse)) {
      return std::to_string((*adresse)[0]) + "." +
             std::to_string((*adresse)[1]) + "." +
             std::to_string((*adresse)[2]) + "." +
             std::to_string((*adresse)[3]);
    }
  }
  return "127.0.0.1";
}

// DNS rebinding: a page of another site whose name has been made to
// resolve to this machine reaches the server with its own name in Host.
// The only names a phone or this computer uses are the address it dialled
// (the LAN address shown to users, whichever interface it came in on) and
// loopback, always with the port.
bool hoteLanAccepte(const RequeteHttp &requete) {
  const std::string &locale = requete.adresseLocale;
  const std::size_t deuxPoints = locale.rfind(':');
  if (deuxPoints == std::string::npos) {
    return false;
  }
  const std::string port = locale.substr(deuxPoints);
  const std::string hote = enMinusculesAscii(requete.hote);
  return hote == locale || hote == "127.0.0.1" + port ||
         hote == "localhost" + port;
}

json corpsJson(const std::string &corps) {
  auto valeur = lireJson(corps);
  if (!valeur || !valeur->is_object()) {
    return json::object();
  }
  return std::move(*valeur);
}

// Parses snapshot text, keeping the parser's own words for the error. A
// push nested deeper than the reader takes is still read, its deepest
// values left out (the parse keeps no stack of its own): one bad record
// must not stop every later push. `retirerFichesTropProfondes` then drops
// the records that held them.
Resultat<json> lireSnapshot(const std::string &texte) {
  if (auto valeur = lireJson(texte)) {
    return Resultat<json>::succes(std::move(*valeur));
  }
  try {
    if (!profondeurJsonAcceptable(texte)) {
      json valeur = json::parse(
          texte, [](int profondeur, json::parse_event_t, const json &) {
            return profondeur <= static_cast<int>(PROFONDEUR_JSON_MAX);
          });
      return Resultat<json>::succes(std::move(valeur));
    }
    [[maybe_unused]] const json essai = json::parse(texte);
  } catch (const json::exception &e) {
    return Resultat<json>::echec(e.what());
  }
  return Resultat<json>::echec("JSON illisible");
}

// Records deeper than a phone may send (an older version let some in) stay
// out of the server's copy: kept, they would carry the state file past the
// reader's depth, and the whole file would be lost at the next start.
void retirerFichesTropProfondes(json &snapshot) {
  const auto tables = snapshot.find("tables");
  if (!snapshot.is_object() || tables == snapshot.end() ||
      !tables->is_object()) {
    return;
  }
  for (auto &[nom, liste] : tables->items()) {
    if (liste.is_array()) {
      std::erase_if(liste.get_ref<json::array_t &>(), [](const json &fiche) {
        return profondeurJson(fiche, PROFONDEUR_FICHE_MAX) >
               PROFONDEUR_FICHE_MAX;
      });
    }
  }
}

// A partial push cannot drop a record without moving the places it gives:
// one too deep sends the principal back to a whole push.
bool deltaTropProfond(const json &delta) {
  const auto tables = delta.find("tables");
  if (!delta.is_object() || tables == delta.end() || !tables->is_object()) {
    return false;
  }
  for (const auto &[nom, partie] : tables->items()) {
    const auto fiches = partie.find("fiches");
    if (!partie.is_object() || fiches == partie.end() || !fiches->is_array()) {
      continue;
    }
    for (const auto &fiche : *fiches) {
      if (profondeurJson(fiche, PROFONDEUR_FICHE_MAX) > PROFONDEUR_FICHE_MAX) {
        return true;
      }
    }
  }
  return false;
}

// The module tables the page lists with its whole push.
void lireTablesModules(EtatServeurLan &etat, const json &snapshot) {
  const auto liste = snapshot.find("tables_modules");
  if (!snapshot.is_object() || liste == snapshot.end() || !liste->is_array()) {
    return;
  }
  std::vector<std::string> noms;
  for (const auto &nom : *liste) {
    if (nom.is_string()) {
      noms.push_back(nom.get<std::string>());
    }
  }
  etat.tablesModules = std::move(noms);
}

// Why a mutation body could not be read, in the words a phone shows; empty
// for a plain syntax fault (read as an empty object, as always).
std::string refusCorpsMutation(const std::string &corps) {
  if (reparerUtf8(corps) != corps) {
    return "Texte mal encodé : la modification contient des caractères qui "
           "ne sont pas de l'UTF-8 valide.";
  }
  if (!profondeurJsonAcceptable(corps)) {
    return "Enregistrement trop imbriqué : " +
           std::to_string(PROFONDEUR_FICHE_MAX) + " niveaux au plus.";
  }
  try {
    [[maybe_unused]] const json essai = json::parse(corps);
  } catch (const json::exception &e) {
    // A \u escape that names half a character pair is bad text as well.
    if (std::string_view(e.what()).find("surrogate") !=
        std::string_view::npos) {
      return "Texte mal encodé : la modification contient des caractères "
             "qui ne sont pas de l'UTF-8 valide.";
    }
  }
  return {};
}

} // namespace

// The system's per-user data folder: on Windows there is neither
// XDG_DATA_HOME nor HOME, and the state (with its queue of accepted
// mutations) must still reach the disk.
std::optional<std::filesystem::path> dossierDonneesSysteme() {
  return plateforme::dossierDonneesApplications();
}

ServiceLan::ServiceLan(OptionsServiceLan options)
    : options_(std::move(options)),
      statiques_(options_.lecteurFichiers, options_.lecteurImmediat),
      file_(
          etat_, mutex_, options_.dossierDonnees,
          [this] { return maintenant(); }, budgets_),
      execution_(identifiantExecution()) {
  // The team API: each route once, with its own handler.
  const auto route =
      [this](ReponseHttp (ServiceLan::*gestionnaire)(const RequeteHttp &)) {
        return [this, gestionnaire](const RequeteHttp &r) {
          return (this->*gestionnaire)(r);
        };
      };
  routes_.ajouter("GET", CHEMIN_INFO, route(&ServiceLan::servirInfo));
  routes_.ajouter("GET", CHEMIN_SEL, route(&ServiceLan::servirSel));
  routes_.ajouter("GET", CHEMIN_SNAPSHOT, route(&ServiceLan::servirSnapshot));
  routes_.ajouter("POST", CHEMIN_REJOINDRE,
                  route(&ServiceLan::servirRejoindre));
  routes_.ajouter("POST", CHEMIN_DEFI, route(&ServiceLan::servirDefi));
  routes_.ajouter("POST", CHEMIN_CONNEXION,
                  route(&ServiceLan::servirConnexion));
  routes_.ajouter("POST", CHEMIN_DECONNEXION,
                  route(&ServiceLan::servirDeconnexion));
  routes_.ajouter("POST", CHEMIN_MUTATION, route(&ServiceLan::servirMutation));
  routes_.ajouter("POST", std::string(CHEMIN_DISPONIBILITE),
                  route(&ServiceLan::servirDisponibilite));
  routes_.autre([this](const RequeteHttp &r) {
    if (r.methode == "OPTIONS") {
      return reponseTexte(204, "");
    }
    if (r.methode == "GET" && estCheminCalendrier(r.chemin)) {
      Verrou verrou(mutex_);
      return calendrier_.servir(r.chemin, r.adresseClient, etat_.garde,
                                maintenant());
    }
    if (r.methode == "GET" || r.methode == "HEAD") {
      return statiques_.servir(r.chemin);
    }
    return reponseTexte(405, "Method Not Allowed");
  });
}

ServiceLan::~ServiceLan() {
  // The host is ending: connections still being served are cut so that a
  // slow phone cannot hold the exit for its time-outs.
  serveurActif_.store(false);
  Verrou verrou(mutexEcoute_);
  serveur_.reset();
}

std::int64_t ServiceLan::maintenant() const {
  if (options_.horloge) {
    return options_.horloge();
  }
  const auto depuis1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(depuis1970).count();
  return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

std::optional<std::filesystem::path> ServiceLan::cheminFichierEtat() {
  Verrou verrou(mutex_);
  file_.mutexTenu();
  return file_.cheminFichierEtatVerrouille();
}

std::string ServiceLan::tirerMutations() { return file_.tirer(); }

std::string
ServiceLan::acquitterMutations(const std::vector<std::uint64_t> &numeros,
                               bool comptes, bool invitations) {
  return file_.acquitter(numeros, comptes, invitations);
}

Resultat<std::string> ServiceLan::demarrer(std::uint16_t port,
                                           const std::string &snapshotJson) {
  std::uint64_t generationReprise = 0;
  if (auto lu = lireSnapshot(snapshotJson); lu.ok()) {
    json snapshot = std::move(lu).valeur();
    retirerFichesTropProfondes(snapshot);
    Verrou verrou(mutex_);
    file_.mutexTenu();
    lireTablesModules(etat_, snapshot);
    appliquerSnapshot(etat_, snapshot);
    if (file_.lireFichiersVerrouille()) {
      generationReprise = file_.demanderEcritureVerrouille();
    }
    // The saved queue was laid over the pushed tables as a push lays it,
    // and a saved revision may have overtaken: partial pushes build on the
    // state as it is now.
    etat_.revisionPoussee = etat_.revision;
  }
  if (generationReprise != 0) {
    (void)file_.ecrire(generationReprise);
  }
  if (serveurActif_.load()) {
    return Resultat<std::string>::succes(etat());
  }
  auto ouverture = ouvrirEcoute(port == 0 ? PORT_PAR_DEFAUT : port);
  if (!ouverture.ok()) {
    return Resultat<std::string>::echec(ouverture.erreur());
  }
  return Resultat<std::string>::succes(etat());
}

Resultat<Rien> ServiceLan::ouvrirEcoute(std::uint16_t portDemande) {
  Verrou verrouEcoute(mutexEcoute_);
  // A stopped server may still finish answering; it goes before a new one.
  serveur_.reset();
  std::optional<plateforme::Socket> ecouteur;
  for (int i = 0; i <= PORTS_SUIVANTS_ESSAYES; ++i) {
    const int essai = static_cast<int>(portDemande) + i;
    if (essai > 65535) {
      break;
    }
    auto lien = plateforme::lierEcouteurTcp(static_cast<std::uint16_t>(essai));
    if (lien.ok()) {
      ecouteur = std::move(lien).valeur();
      break;
    }
  }
  if (!ecouteur) {
    auto lien = plateforme::lierEcouteurTcp(0);
    if (!lien.ok()) {
      return Resultat<Rien>::echec(
          "Impossible d'ouvrir le port Wi-Fi local : " + lien.erreur());
    }
    ecouteur = std::move(lien).valeur();
  }
  http::OptionsServeur options;
  options.tailleMaxCorps = TAILLE_MAX_CORPS_LAN_OCTETS;
  options.filtre = [](const RequeteHttp &r) -> std::optional<ReponseHttp> {
    if (hoteLanAccepte(r)) {
      return std::nullopt;
    }
    return refus(421, "Nom d'hôte refusé : ouvrez l'adresse affichée par "
                      "l'appareil maître (http://" +
                          r.adresseLocale + "/).");
  };
  options.gestionnaire = [this](const RequeteHttp &r) { return traiter(r); };
  options.immediat = [this](const RequeteHttp &r) {
    return traiterImmediat(r);
  };
  auto serveur = http::ServeurHttp::demarrer(std::move(*ecouteur), options);
  if (!serveur.ok()) {
    return Resultat<Rien>::echec(
        "Démarrage du serveur Wi-Fi local impossible : " + serveur.erreur());
  }
  const std::string ip = adresseLan(options_.sondesAdresse);
  {
    Verrou verrou(mutex_);
    etat_.ip = ip;
    etat_.port = serveur.valeur()->port();
  }
  serveur_ = std::move(serveur).valeur();
  serveurActif_.store(true);
  return Resultat<Rien>::succes({});
}

void ServiceLan::arreter() {
  serveurActif_.store(false);
  // Requests already read are still answered, as before a stop.
  Verrou verrou(mutexEcoute_);
  if (serveur_) {
    serveur_->cesserAccepter();
  }
}

std::string ServiceLan::etat() {
  Verrou verrou(mutex_);
  return statutServeur(etat_, serveurActif_.load(), maintenant());
}

Resultat<std::string> ServiceLan::majSnapshot(const std::string &snapshotJson) {
  auto snapshot = lireSnapshot(snapshotJson);
  if (!snapshot.ok()) {
    return Resultat<std::string>::echec("Snapshot JSON invalide : " +
                                        snapshot.erreur());
  }
  json lu = std::move(snapshot).valeur();
  retirerFichesTropProfondes(lu);
  Verrou verrou(mutex_);
  lireTablesModules(etat_, lu);
  appliquerSnapshot(etat_, lu);
  return Resultat<std::string>::succes(
      ecrireJson(json{{"ok", true}, {"revision", etat_.revision}}));
}

Resultat<std::string>
ServiceLan::majSnapshotDelta(const std::string &deltaJson) {
  auto delta = lireSnapshot(deltaJson);
  if (!delta.ok()) {
    return Resultat<std::string>::echec("Envoi partiel JSON invalide : " +
                                        delta.erreur());
  }
  if (deltaTropProfond(delta.valeur())) {
    return Resultat<std::string>::echec(
        "Envoi partiel refusé : un enregistrement dépasse " +
        std::to_string(PROFONDEUR_FICHE_MAX) + " niveaux d'imbrication.");
  }
  Verrou verrou(mutex_);
  if (auto applique = appliquerDeltaSnapshot(etat_, delta.valeur());
      !applique.ok()) {
    return Resultat<std::string>::echec(
        applique.genre(), "Envoi partiel refusé : " + applique.erreur() + ".");
  }
  return Resultat<std::string>::succes(
      ecrireJson(json{{"ok", true}, {"revision", etat_.revision}}));
}

Resultat<std::string> ServiceLan::publierCalendrier(std::string ics) {
  std::optional<std::filesystem::path> fichier;
  {
    Verrou verrou(mutex_);
    file_.mutexTenu();
    if (const auto etat = file_.cheminFichierEtatVerrouille()) {
      fichier = etat->parent_path() / NOM_FICHIER_SECRET_CALENDRIER;
    }
  }
  return calendrier_.publier(std::move(ics), fichier);
}

void ServiceLan::revoquerSession(const std::string &jeton) {
  std::uint64_t generation = 0;
  {
    Verrou verrou(mutex_);
    file_.mutexTenu();
    revoquerJeton(etat_, jeton);
    generation = file_.demanderEcritureVerrouille();
  }
  (void)file_.ecrire(generation);
}

ReponseHttp ServiceLan::traiter(const RequeteHttp &requete) {
  try {
    return routes_.traiter(requete);
  } catch (const std::exception &) {
    // Only allocation failure can get here; the connection still answers.
    return reponseTexte(500, "Internal Server Error");
  }
}

std::optional<ReponseHttp>
ServiceLan::traiterImmediat(const RequeteHttp &requete) {
  const std::string &c = requete.chemin;
  if (requete.methode == "GET" && c == CHEMIN_INFO) {
    // A mutation's or a snapshot's work may hold the state: the request
    // then waits on a worker, never on the event loop.
    if (!mutex_.try_lock()) {
      return std::nullopt;
    }
    Verrou verrou(mutex_, std::adopt_lock);
    return routeInfo(etat_);
  }
  // The other routes of the table and the methods the files do not answer
  // go to a worker, which follows the same table.
  if ((requete.methode == "GET" &&
       (c == CHEMIN_SEL || c == CHEMIN_SNAPSHOT || estCheminCalendrier(c))) ||
      (requete.methode != "GET" && requete.methode != "HEAD")) {
    return std::nullopt;
  }
  return statiques_.servirImmediat(c);
}

std::optional<ReponseHttp>
ServiceLan::verifierBudgetVerrouille(std::string_view jeton, std::size_t octets,
                                     std::string &compte) {
  compte.clear();
  for (const auto &session : etat_.sessions) {
    if (empreintesEgales(session.jeton(), jeton)) {
      compte = session.compteId();
    }
  }
  if (compte.empty()) {
    return std::nullopt; // no such session: the route answers 401
  }
  return budgets_.verifier(compte, octets, maintenant());
}

ServiceLan::IssueEcrite
ServiceLan::executer(const std::function<IssueRoute(std::int64_t)> &travail) {
  IssueEcrite resultat;
  std::uint64_t generation = 0;
  {
    Verrou verrou(mutex_);
    file_.mutexTenu();
    resultat.issue = travail(maintenant());
    if (resultat.issue.ecrireEtat) {
      generation = file_.demanderEcritureVerrouille(
          std::move(resultat.issue.annulation));
    }
  }
  // The answer leaves only once the state file holds the change, so an
  // accepted operation survives a crash right after it.
  resultat.ecrit = !resultat.issue.ecrireEtat || file_.ecrire(generation);
  return resultat;
}

ReponseHttp ServiceLan::servirInfo(const RequeteHttp & /*requete*/) {
  Verrou verrou(mutex_);
  return routeInfo(etat_);
}

ReponseHttp ServiceLan::servirSel(const RequeteHttp &requete) {
  Verrou verrou(mutex_);
  return routeSel(etat_, requete.requete);
}

ReponseHttp ServiceLan::servirSnapshot(const RequeteHttp &requete) {
  const bool partiel = demandePartielle(requete.requete);
  IssueEcrite r = executer([&](std::int64_t t) REQUIRES(mutex_) {
    return routeSnapshot(etat_, requete.jeton, t, requete.validateursConnus,
                         execution_, &empreintes_, partiel);
  });
  if (r.issue.reponse.code == 200) {
    // Compressed outside the state's lock: the cached pieces are shared
    // and never change once made.
    r.issue.reponse.entetesEnPlus += "Vary: Accept-Encoding\r\n";
    if (accepteGzip(requete.encodagesAcceptes)) {
      return gzip_.compresser(r.issue.reponse);
    }
  }
  return std::move(r.issue.reponse);
}

ReponseHttp ServiceLan::servirRejoindre(const RequeteHttp &requete) {
  const json corps = corpsJson(requete.corps);
  return std::move(executer([&](std::int64_t t) REQUIRES(mutex_) {
                     return routeRejoindre(etat_, corps, requete.adresseClient,
                                           t);
                   }).issue.reponse);
}

ReponseHttp ServiceLan::servirDefi(const RequeteHttp &requete) {
  const json corps = corpsJson(requete.corps);
  const std::string nonce = genererJetonSession().value_or("");
  Verrou verrou(mutex_);
  return routeDefi(etat_, corps, nonce, requete.adresseClient, maintenant());
}

ReponseHttp ServiceLan::servirConnexion(const RequeteHttp &requete) {
  const json corps = corpsJson(requete.corps);
  const std::string jetonNeuf = genererJetonSession().value_or("");
  return std::move(executer([&](std::int64_t t) REQUIRES(mutex_) {
                     return routeConnexion(etat_, corps, jetonNeuf,
                                           requete.adresseClient, t);
                   }).issue.reponse);
}

ReponseHttp ServiceLan::servirDeconnexion(const RequeteHttp &requete) {
  return std::move(executer([&](std::int64_t /*t*/) REQUIRES(mutex_) {
                     return routeDeconnexion(etat_, requete.jeton);
                   }).issue.reponse);
}

namespace {

// Nothing was applied; a phone that keeps sending such changes is out of
// step with this version, which the owner's log should show. The reason
// can quote what the phone sent: one line, whatever it held.
void noterModificationRefusee(const ReponseHttp &reponse,
                              std::string_view adresse) {
  if (reponse.code != 400 && reponse.code != 403) {
    return;
  }
  std::string raison = texteDe(corpsJson(reponse.corps), "erreur");
  std::replace_if(
      raison.begin(), raison.end(),
      [](char o) { return static_cast<unsigned char>(o) < 0x20; }, ' ');
  std::cerr << "Modification refusée (" << reponse.code << ") pour " << adresse
            << " : " << raison << '\n';
}

ReponseHttp refusNonEnregistree() {
  return refus(503, "Enregistrement impossible sur l'appareil maître : "
                    "modification non prise en compte, réessayez.");
}

} // namespace

ReponseHttp ServiceLan::servirMutation(const RequeteHttp &requete) {
  // Work that needs no lock happens before it is taken.
  const json corps = corpsJson(requete.corps);
  const std::string refusCorps = corps.empty() && !requete.corps.empty()
                                     ? refusCorpsMutation(requete.corps)
                                     : std::string();
  IssueEcrite r = executer([&](std::int64_t t) REQUIRES(mutex_) -> IssueRoute {
    std::string compte;
    // A change already applied is answered as done whatever the budget:
    // it costs nothing more.
    const bool dejaAppliquee =
        etat_.applied_op_uuids.contient(texteDe(corps, "op_uuid"));
    if (auto refusBudget =
            dejaAppliquee ? std::nullopt
                          : verifierBudgetVerrouille(
                                requete.jeton, requete.corps.size(), compte)) {
      return {std::move(*refusBudget), false};
    }
    IssueRoute issue =
        routeMutation(etat_, requete.jeton, corps, t, refusCorps);
    if (issue.annulation && !compte.empty()) {
      budgets_.compterAcceptee(compte, issue.annulation->op_uuid,
                               requete.corps.size(), maintenant());
    }
    return issue;
  });
  noterModificationRefusee(r.issue.reponse, requete.adresseClient);
  // A mutation the file could not take has been undone: the phone is told
  // to retry.
  if (!r.ecrit) {
    return refusNonEnregistree();
  }
  return std::move(r.issue.reponse);
}

ReponseHttp ServiceLan::servirDisponibilite(const RequeteHttp &requete) {
  const json corps = corpsJson(requete.corps);
  IssueEcrite r = executer([&](std::int64_t t) REQUIRES(mutex_) -> IssueRoute {
    // Answers wait in the same queue as changes: they spend the same budget.
    std::string compte;
    if (auto refusBudget = verifierBudgetVerrouille(
            requete.jeton, requete.corps.size(), compte)) {
      return {std::move(*refusBudget), false};
    }
    IssueRoute issue = routeDisponibilite(etat_, requete.jeton, corps, t);
    if (issue.annulation && !compte.empty()) {
      budgets_.compterAcceptee(compte, issue.annulation->op_uuid,
                               requete.corps.size(), maintenant());
    }
    return issue;
  });
  noterModificationRefusee(r.issue.reponse, requete.adresseClient);
  if (!r.ecrit) {
    return refusNonEnregistree();
  }
  return std::move(r.issue.reponse);
}

} // namespace kalvor::lan
