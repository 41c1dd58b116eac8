#include "lan/service_lan.h"

#include "files/noms_fichiers.h"

#include "lan/texte.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

using nlohmann::json;

namespace kalvor::lan {
namespace {

constexpr std::size_t OCTETS_JETON = 32;

std::optional<std::string> genererJetonSession() {
  auto jeton = plateforme::hexAleatoire(OCTETS_JETON);
  if (!jeton.ok()) {
    return std::nullopt;
  }
  return std::move(jeton).valeur();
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

json corpsJson(const std::string &corps) {
  auto valeur = lireJson(corps);
  if (!valeur || !valeur->is_object()) {
    return json::object();
  }
  return std::move(*valeur);
}

// Parses snapshot text, keeping the parser's own words for the error.
Resultat<json> lireSnapshot(const std::string &texte) {
  if (auto valeur = lireJson(texte)) {
    return Resultat<json>::succes(std::move(*valeur));
  }
  try {
    [[maybe_unused]] const json essai = json::parse(texte);
  } catch (const json::exception &e) {
    return Resultat<json>::echec(e.what());
  }
  return Resultat<json>::echec("imbrication de plus de " +
                               std::to_string(PROFONDEUR_JSON_MAX) +
                               " niveaux");
}

} // namespace

std::optional<std::filesystem::path> dossierDonneesSysteme() {
  if (auto xdg = plateforme::variableEnvironnement("XDG_DATA_HOME")) {
    return std::filesystem::path(*xdg);
  }
  if (auto home = plateforme::variableEnvironnement("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

ServiceLan::ServiceLan(OptionsServiceLan options)
    : options_(std::move(options)),
      statiques_(options_.lecteurFichiers, options_.racineSecours) {}

ServiceLan::~ServiceLan() {
  serveurActif_.store(false);
  {
    std::lock_guard verrou(mutexEcoute_);
    if (filAcceptation_.joinable()) {
      filAcceptation_.join();
    }
  }
  std::unique_lock verrou(mutexConnexions_);
  // The host is ending: connections still being served are cut so that a
  // slow phone cannot hold the exit for its time-outs.
  for (const plateforme::Socket *connexion : connexionsActives_) {
    plateforme::interrompre(*connexion);
  }
  connexionsTerminees_.wait(verrou, [&] { return connexionsEnCours_ == 0; });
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
  std::lock_guard verrou(mutex_);
  return cheminFichierEtatVerrouille();
}

std::optional<std::filesystem::path>
ServiceLan::cheminFichierEtatVerrouille() const {
  if (!options_.dossierDonnees) {
    return std::nullopt;
  }
  return *options_.dossierDonnees / "KALVOR" /
         fichiers::nettoyerNomFichier(etat_.identifiant_paquet,
                                      "com.kalvor.app") /
         "wifi_state.json";
}

void ServiceLan::lireFichierEtatVerrouille() {
  const auto chemin = cheminFichierEtatVerrouille();
  if (!chemin) {
    return;
  }
  std::ifstream flux(*chemin, std::ios::binary);
  if (!flux) {
    return;
  }
  const std::string texte((std::istreambuf_iterator<char>(flux)),
                          std::istreambuf_iterator<char>());
  if (const auto contenu = lireJson(texte)) {
    lireEtatFichier(etat_, *contenu, maintenant());
  }
}

std::uint64_t ServiceLan::demanderEcritureVerrouille() {
  return ++generationDemandee_;
}

void ServiceLan::ecrireEtat(std::uint64_t generation) {
  std::lock_guard verrouFichier(mutexFichier_);
  if (generationEcrite_ >= generation) {
    return; // a write made while we waited already holds our change
  }
  std::string contenu;
  std::optional<std::filesystem::path> chemin;
  std::uint64_t couverte = 0;
  {
    std::lock_guard verrou(mutex_);
    chemin = cheminFichierEtatVerrouille();
    if (chemin) {
      contenu = contenuEtatFichier(etat_);
    }
    couverte = generationDemandee_;
  }
  if (chemin) {
    // A failed write leaves the previous file whole; the server goes on.
    std::error_code erreur;
    std::filesystem::create_directories(chemin->parent_path(), erreur);
    (void)plateforme::ecrireFichierDurable(*chemin, contenu);
  }
  generationEcrite_ = couverte;
}

Resultat<std::string> ServiceLan::demarrer(std::uint16_t port,
                                           const std::string &snapshotJson) {
  if (auto snapshot = lireJson(snapshotJson)) {
    std::lock_guard verrou(mutex_);
    appliquerSnapshot(etat_, *snapshot);
    lireFichierEtatVerrouille();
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
  std::lock_guard verrouEcoute(mutexEcoute_);
  // A stopped accept thread may still hold the old listener for one pause.
  if (filAcceptation_.joinable()) {
    filAcceptation_.join();
  }
  std::optional<plateforme::Socket> ecouteur;
  std::string derniereErreur;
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
    derniereErreur = lien.erreur();
  }
  if (!ecouteur) {
    auto lien = plateforme::lierEcouteurTcp(0);
    if (!lien.ok()) {
      return Resultat<Rien>::echec(
          "Impossible d'ouvrir le port Wi-Fi local : " + lien.erreur());
    }
    ecouteur = std::move(lien).valeur();
  }
  const auto port = plateforme::portLocal(*ecouteur);
  if (!port.ok()) {
    return Resultat<Rien>::echec("Adresse locale indisponible : " +
                                 port.erreur());
  }
  if (auto r = plateforme::rendreNonBloquant(*ecouteur); !r.ok()) {
    return Resultat<Rien>::echec("Configuration socket impossible : " +
                                 r.erreur());
  }
  const std::string ip = adresseLan(options_.sondesAdresse);
  {
    std::lock_guard verrou(mutex_);
    etat_.ip = ip;
    etat_.port = port.valeur();
  }
  ecouteur_ = std::move(*ecouteur);
  serveurActif_.store(true);
  try {
    filAcceptation_ = std::thread([this] { boucleAcceptation(); });
  } catch (const std::system_error &e) {
    // Without its accept thread the server is not running: say so rather
    // than report a listener nobody serves.
    serveurActif_.store(false);
    ecouteur_.fermer();
    return Resultat<Rien>::echec(
        std::string("Démarrage du serveur Wi-Fi local impossible : ") +
        e.what());
  }
  return Resultat<Rien>::succes({});
}

void ServiceLan::arreter() { serveurActif_.store(false); }

std::string ServiceLan::etat() {
  std::lock_guard verrou(mutex_);
  return statutServeur(etat_, serveurActif_.load(), maintenant());
}

Resultat<std::string> ServiceLan::majSnapshot(const std::string &snapshotJson) {
  auto snapshot = lireSnapshot(snapshotJson);
  if (!snapshot.ok()) {
    return Resultat<std::string>::echec("Snapshot JSON invalide : " +
                                        snapshot.erreur());
  }
  std::lock_guard verrou(mutex_);
  appliquerSnapshot(etat_, snapshot.valeur());
  return Resultat<std::string>::succes(
      ecrireJson(json{{"ok", true}, {"revision", etat_.revision}}));
}

std::string ServiceLan::tirerMutations() {
  std::lock_guard verrou(mutex_);
  return lan::tirerMutations(etat_, maintenant());
}

void ServiceLan::revoquerSession(const std::string &jeton) {
  std::uint64_t generation = 0;
  {
    std::lock_guard verrou(mutex_);
    revoquerJeton(etat_, jeton);
    generation = demanderEcritureVerrouille();
  }
  ecrireEtat(generation);
}

ReponseHttp ServiceLan::traiter(const RequeteHttp &requete) {
  try {
    const std::string &m = requete.methode;
    const std::string &c = requete.chemin;
    if (m == "OPTIONS") {
      return reponseTexte(204, "");
    }
    const bool api =
        (m == "GET" && (c == "/api/wifi/info" || c == "/api/wifi/salt" ||
                        c == "/api/wifi/snapshot")) ||
        (m == "POST" && (c == "/api/wifi/rejoindre" || c == "/api/wifi/login" ||
                         c == "/api/wifi/logout" || c == "/api/wifi/mutate"));
    if (api) {
      return traiterApi(requete);
    }
    if (m == "GET" || m == "HEAD") {
      return statiques_.servir(c);
    }
    return reponseTexte(405, "Method Not Allowed");
  } catch (const std::exception &) {
    // Only allocation failure can get here; the connection still answers.
    return reponseTexte(500, "Internal Server Error");
  }
}

ReponseHttp ServiceLan::traiterApi(const RequeteHttp &requete) {
  const std::string &c = requete.chemin;
  // Work that needs no lock happens before it is taken.
  const json corps =
      requete.methode == "POST" ? corpsJson(requete.corps) : json::object();
  std::optional<std::string> jetonNeuf;
  if (c == "/api/wifi/login") {
    jetonNeuf = genererJetonSession();
  }
  IssueRoute issue;
  std::uint64_t generation = 0;
  {
    std::lock_guard verrou(mutex_);
    const std::int64_t t = maintenant();
    if (c == "/api/wifi/info") {
      issue.reponse = routeInfo(etat_);
    } else if (c == "/api/wifi/salt") {
      issue.reponse = routeSel(etat_, requete.requete);
    } else if (c == "/api/wifi/snapshot") {
      issue = routeSnapshot(etat_, requete.jeton, t);
    } else if (c == "/api/wifi/rejoindre") {
      issue = routeRejoindre(etat_, corps, t);
    } else if (c == "/api/wifi/login") {
      issue = routeConnexion(etat_, corps, jetonNeuf.value_or(""), t);
    } else if (c == "/api/wifi/logout") {
      issue = routeDeconnexion(etat_, requete.jeton);
    } else {
      issue = routeMutation(etat_, requete.jeton, corps, t);
    }
    if (issue.ecrireEtat) {
      generation = demanderEcritureVerrouille();
    }
  }
  // The answer leaves only once the state file holds the change, so an
  // accepted operation survives a crash right after it.
  if (issue.ecrireEtat) {
    ecrireEtat(generation);
  }
  return std::move(issue.reponse);
}

void ServiceLan::boucleAcceptation() {
  plateforme::Socket ecouteur = std::move(ecouteur_);
  while (serveurActif_.load()) {
    plateforme::Acceptation a = plateforme::accepter(ecouteur);
    if (a.issue == plateforme::IssueAccept::AucuneEnAttente) {
      // The pause ends as soon as a connection arrives; the running flag is
      // still looked at every PAUSE_SANS_CONNEXION_MS at most.
      (void)plateforme::attendreLisible(ecouteur, PAUSE_SANS_CONNEXION_MS);
      continue;
    }
    if (a.issue == plateforme::IssueAccept::Echec) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(PAUSE_APRES_ECHEC_MS));
      continue;
    }
    {
      std::lock_guard verrou(mutexConnexions_);
      ++connexionsEnCours_;
    }
    try {
      std::thread([this, connexion = std::move(a.connexion)]() {
        {
          std::lock_guard verrou(mutexConnexions_);
          connexionsActives_.insert(&connexion);
        }
        servirConnexion(connexion);
        std::lock_guard verrou(mutexConnexions_);
        connexionsActives_.erase(&connexion);
        --connexionsEnCours_;
        connexionsTerminees_.notify_all();
      }).detach();
    } catch (const std::system_error &) {
      // No thread to be had: this connection is dropped, the next may fare
      // better once others end.
      std::lock_guard verrou(mutexConnexions_);
      --connexionsEnCours_;
      connexionsTerminees_.notify_all();
      std::this_thread::sleep_for(
          std::chrono::milliseconds(PAUSE_APRES_ECHEC_MS));
    }
  }
}

void ServiceLan::servirConnexion(const plateforme::Socket &connexion) {
  try {
    if (!plateforme::configurerConnexion(connexion, DELAI_LECTURE_MS,
                                         DELAI_ECRITURE_MS)
             .ok()) {
      return;
    }
    const auto limite =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(DELAI_TOTAL_LECTURE_REQUETE_MS);
    std::string tampon;
    std::array<char, TAILLE_BLOC_LECTURE_OCTETS> bloc{};
    std::optional<std::size_t> fin;
    std::size_t dejaCherche = 0;
    while (!fin) {
      const long n = plateforme::lire(connexion, bloc);
      if (n <= 0 || std::chrono::steady_clock::now() > limite) {
        return;
      }
      tampon.append(bloc.data(), static_cast<std::size_t>(n));
      // Only the new bytes (and the three before them) can complete the
      // blank line.
      const std::size_t depuis = dejaCherche >= 3 ? dejaCherche - 3 : 0;
      if (auto f = finEntetes(std::string_view(tampon).substr(depuis))) {
        fin = depuis + *f;
      } else if (tampon.size() > TAILLE_MAX_ENTETES_OCTETS) {
        return;
      }
      dejaCherche = tampon.size();
    }
    auto entete = analyserEntetes(std::string_view(tampon).substr(0, *fin));
    if (!entete) {
      return;
    }
    RequeteHttp requete = std::move(entete->requete);
    requete.corps = tampon.substr(*fin);
    while (requete.corps.size() < entete->longueurCorps) {
      if (std::chrono::steady_clock::now() > limite) {
        return;
      }
      const long n = plateforme::lire(connexion, bloc);
      if (n <= 0) {
        break; // a short body is handled as it came
      }
      requete.corps.append(bloc.data(), static_cast<std::size_t>(n));
    }
    if (requete.corps.size() > entete->longueurCorps) {
      requete.corps.resize(entete->longueurCorps);
    }
    const ReponseHttp reponse = traiter(requete);
    const std::string tete = enteteReponse(reponse);
    std::vector<std::string_view> morceaux = {tete};
    if (requete.methode != "HEAD") {
      morceaux.emplace_back(reponse.corps);
      for (const auto &morceau : reponse.suite) {
        morceaux.emplace_back(*morceau);
      }
    }
    (void)plateforme::ecrireTout(connexion, morceaux);
  } catch (const std::exception &) {
    // Out of memory on one connection: it is closed, the server goes on.
  }
}

} // namespace kalvor::lan
