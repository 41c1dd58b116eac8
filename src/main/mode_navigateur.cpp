#include "main/mode_navigateur.h"

#include "commun/json_borne.h"
#include "commun/temps_constant.h"
#include "commun/texte_ascii.h"
#include "http/serveur.h"
#include "http/statique.h"
#include "main/politique_securite.h"
#include "main/protocole_pont.h"
#include "platform/socket.h"

#include <future>

namespace kalvor {

namespace {

// A 50 MB file travels as about 67 MB of base64 inside the JSON body.
constexpr std::size_t TAILLE_MAX_CORPS_PONT_OCTETS = 96u * 1024u * 1024u;
// The bridge serves one page: a long command (an update download) and the
// page's polling of it, a sharing cycle and one more call at a time. Each
// thread costs memory (about 1 MB resident per thread under Wine), so the
// bridge does not take the LAN server's pool, sized for a team of phones.
constexpr std::size_t FILS_PONT = 4;
inline constexpr std::string_view NOM_COOKIE = "kalvor_jeton";

http::ReponseHttp reponseJson(int code, std::string corps) {
  return http::ReponseHttp{code,
                           std::string(http::TYPE_JSON),
                           std::move(corps),
                           {},
                           "X-Content-Type-Options: nosniff\r\n"};
}

http::ReponseHttp refusJson(int code, std::string_view message) {
  return reponseJson(code, http::corpsRefus(message));
}

http::ReponseHttp texte(int code, std::string corps) {
  auto r = http::reponseTexte(code, std::move(corps));
  r.typeContenu = "text/plain; charset=utf-8";
  r.entetesEnPlus = "X-Content-Type-Options: nosniff\r\n";
  return r;
}

// What a browser that has not come through the printed link sees: no
// secret, only the way a person gets the right address back. Someone who
// started the program from a menu never sees its console, so the page
// names what they do see.
http::ReponseHttp pageSansJeton() {
  http::ReponseHttp r{
      401,
      std::string(http::TYPE_HTML),
      "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
      "<title>KALVOR Quorvane</title></head><body><h1>Accès réservé</h1>"
      "<p>Cette page ne s'ouvre qu'avec la clé d'accès de la session en "
      "cours de KALVOR Quorvane.</p>"
      "<p>Sous Windows, cliquez sur le bouton « Ouvrir » de la petite "
      "fenêtre « KALVOR Quorvane » ouverte au démarrage de l'application : "
      "elle rouvre cette page avec sa clé.</p>"
      "<p>Sous Linux, lancez KALVOR Quorvane à nouveau comme la première "
      "fois (depuis le menu des applications ou sa commande) : la page de "
      "la session en cours s'ouvre avec sa clé.</p>"
      "<p>Pour une automatisation, l'adresse complète est la ligne "
      "<code>KALVOR_URL=…</code> écrite au démarrage.</p></body></html>",
      {},
      "X-Content-Type-Options: nosniff\r\n"};
  return r;
}

} // namespace

std::string scriptPontNavigateur() {
  // The secret travels in an HttpOnly cookie the page never sees; the
  // browser adds it to these same-origin calls.
  return "<script>(function(){function invoke(c,a){return fetch(\"" +
         std::string(ROUTE_COMMANDE) +
         "\",{method:\"POST\",credentials:\"same-origin\",headers:{"
         "\"Content-Type\":\"application/json\"},body:JSON.stringify({"
         "commande:c,arguments:a===undefined?{}:a})}).then(function(r){return "
         "r.json()},function(e){throw\"Hôte injoignable : \"+e.message}).then("
         "function(x){if(x&&x.ok)return x.resultat;throw(x&&x.erreur)||"
         "\"Réponse de l'hôte illisible.\"})}Object.defineProperty(window,"
         "\"__KALVOR_HOTE__\",{value:Object.freeze({invoke:invoke,route:\"" +
         std::string(ROUTE_COMMANDE) + "\"})})})();</script>";
}

struct ServeurNavigateur::Etat {
  OptionsNavigateur options;
  const Repartiteur &repartiteur;
  std::string scriptPont = scriptPontNavigateur();
  std::uint16_t port = 0;
  http::TableRoutes routes;
  std::unique_ptr<http::ServeurHttp> serveur;

  Etat(OptionsNavigateur o, const Repartiteur &r)
      : options(std::move(o)), repartiteur(r) {}

  [[nodiscard]] bool hoteAccepte(const http::RequeteHttp &requete) const {
    const std::string suffixe = ":" + std::to_string(port);
    const std::string hote = minusculesAscii(requete.hote);
    return hote == "127.0.0.1" + suffixe || hote == "localhost" + suffixe;
  }

  // The page this bridge serves, and only it, may send commands. Browsers
  // add the session cookie to a request from any other page of
  // 127.0.0.1 (cookies ignore ports), so the cookie proves nothing about
  // who asks: the Origin does, or for a browser that left it out, the
  // fetch metadata. A client that sends neither is no browser and carries
  // no cookie for us: it must present the bearer itself, which no page
  // can attach without a preflight this bridge never grants.
  [[nodiscard]] bool origineAcceptee(const http::RequeteHttp &requete) const {
    if (!requete.origine.empty()) {
      const std::string suffixe = ":" + std::to_string(port);
      const std::string origine = minusculesAscii(requete.origine);
      return origine == "http://127.0.0.1" + suffixe ||
             origine == "http://localhost" + suffixe;
    }
    if (!requete.siteRequete.empty()) {
      return requete.siteRequete == "same-origin";
    }
    return egauxTempsConstant(requete.jeton, options.jeton);
  }

  // A cross-origin form or a no-cors fetch can only send text/plain,
  // urlencoded or multipart bodies; JSON always needs a preflight.
  [[nodiscard]] static bool contenuJson(const http::RequeteHttp &requete) {
    const std::string_view type = requete.typeContenu;
    return minusculesAscii(rogner(type.substr(0, type.find(';')),
                                  BLANCS_HTTP)) == "application/json";
  }

  [[nodiscard]] bool secretPresente(const http::RequeteHttp &requete) const {
    // Either the bearer (automation) or the cookie (the page) will do.
    return egauxTempsConstant(requete.jeton, options.jeton) ||
           egauxTempsConstant(http::valeurCookie(requete.cookie, NOM_COOKIE),
                              options.jeton);
  }

  // Runs on the head, before any body byte is read.
  [[nodiscard]] std::optional<http::ReponseHttp>
  filtrer(const http::RequeteHttp &requete) const {
    // A page of another site must not reach this server through a name
    // that resolves to loopback (DNS rebinding).
    if (!hoteAccepte(requete)) {
      return refusJson(421, "Nom d'hôte refusé : ce serveur ne répond qu'à "
                            "127.0.0.1:" +
                                std::to_string(port) +
                                " et localhost:" + std::to_string(port) + ".");
    }
    if (requete.chemin == ROUTE_COMMANDE) {
      if (requete.methode != "POST") {
        return refusJson(405, "Méthode non autorisée.");
      }
      if (!secretPresente(requete)) {
        return refusJson(401,
                         "Accès refusé : jeton du pont absent ou invalide.");
      }
      if (!origineAcceptee(requete)) {
        return refusJson(403, "Commande refusée : seule la page servie par "
                              "ce pont peut envoyer des commandes.");
      }
      if (!contenuJson(requete)) {
        return refusJson(403, "Commande refusée : le corps doit être du JSON "
                              "(Content-Type: application/json).");
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] http::ReponseHttp
  commande(const http::RequeteHttp &requete) const {
    auto appel = lireAppelPage(requete.corps);
    if (!appel.ok()) {
      return refusJson(400, appel.erreur());
    }
    auto promesse = std::make_shared<std::promise<std::string>>();
    auto avenir = promesse->get_future();
    executerAppelPage(std::move(appel).valeur(), repartiteur,
                      [promesse](std::string reponse) {
                        promesse->set_value(std::move(reponse));
                      });
    // A refused command is still an answer of the bridge: 200, ok false.
    return reponseJson(200, avenir.get());
  }

  [[nodiscard]] http::ReponseHttp page(const http::RequeteHttp &requete) const {
    // The secret is hex: a percent-encoded spelling simply never matches.
    const std::string offert = valeurRequete(requete.requete, "jeton");
    if (!offert.empty() && egauxTempsConstant(offert, options.jeton)) {
      // The secret leaves the address bar and the history at once.
      http::ReponseHttp r = texte(303, "");
      r.entetesEnPlus += "Location: " + requete.chemin + "\r\n";
      r.entetesEnPlus += "Set-Cookie: " + std::string(NOM_COOKIE) + "=" +
                         options.jeton +
                         "; Path=/; HttpOnly; SameSite=Strict\r\n";
      return r;
    }
    if (!secretPresente(requete)) {
      return pageSansJeton();
    }
    auto contenu = options.source.pageEntree(scriptPont);
    if (!contenu) {
      return texte(404, "index.html introuvable");
    }
    http::ReponseHttp r{200,
                        std::string(http::TYPE_HTML),
                        std::move(*contenu),
                        {},
                        "X-Content-Type-Options: nosniff\r\n"};
    r.entetesEnPlus +=
        "Content-Security-Policy: " + politiqueSecurite() + "\r\n";
    return r;
  }

  [[nodiscard]] http::ReponseHttp
  fichierStatique(const http::RequeteHttp &requete) const {
    if (requete.methode != "GET" && requete.methode != "HEAD") {
      return texte(405, "Method Not Allowed");
    }
    if (http::estRouteDePage(requete.chemin) ||
        requete.chemin == "/index.html") {
      return page(requete);
    }
    auto contenu = options.source.lire(requete.chemin);
    if (!contenu) {
      return texte(404, "Not Found");
    }
    return http::ReponseHttp{200,
                             std::string(http::typeContenuPour(requete.chemin)),
                             std::move(*contenu),
                             {},
                             "X-Content-Type-Options: nosniff\r\n"};
  }

  // The value of `cle` in a query, as sent ("" when absent).
  static std::string valeurRequete(std::string_view requete,
                                   std::string_view cle) {
    while (!requete.empty()) {
      const std::size_t fin = requete.find('&');
      const std::string_view paire = requete.substr(0, fin);
      if (paire.size() > cle.size() && paire.starts_with(cle) &&
          paire[cle.size()] == '=') {
        return std::string(paire.substr(cle.size() + 1));
      }
      if (fin == std::string_view::npos) {
        break;
      }
      requete.remove_prefix(fin + 1);
    }
    return {};
  }
};

ServeurNavigateur::ServeurNavigateur(std::shared_ptr<Etat> etat)
    : etat_(std::move(etat)) {}

ServeurNavigateur::~ServeurNavigateur() { arreter(); }

std::uint16_t ServeurNavigateur::port() const { return etat_->port; }

Resultat<std::unique_ptr<ServeurNavigateur>>
ServeurNavigateur::demarrer(OptionsNavigateur options,
                            const Repartiteur &repartiteur) {
  using R = Resultat<std::unique_ptr<ServeurNavigateur>>;
  auto ecouteur = plateforme::lierEcouteurTcp(options.port,
                                              plateforme::Portee::BoucleLocale);
  if (!ecouteur.ok()) {
    return R::echec("Port du mode navigateur indisponible : " +
                    ecouteur.erreur());
  }
  const auto port = plateforme::portLocal(ecouteur.valeur());
  if (!port.ok()) {
    return R::echec("Port du mode navigateur indisponible : " + port.erreur());
  }
  auto etat = std::make_shared<Etat>(std::move(options), repartiteur);
  etat->port = port.valeur();
  Etat *e = etat.get();
  etat->routes.ajouter(
      "POST", std::string(ROUTE_COMMANDE),
      [e](const http::RequeteHttp &r) { return e->commande(r); });
  etat->routes.ajouter(
      "GET", std::string(ROUTE_IDENTITE), [e](const http::RequeteHttp &) {
        return reponseJson(
            200, nlohmann::json{{"application", e->options.application},
                                {"instance", e->options.instance}}
                     .dump(-1, ' ', false,
                           nlohmann::json::error_handler_t::replace));
      });
  etat->routes.autre(
      [e](const http::RequeteHttp &r) { return e->fichierStatique(r); });
  http::OptionsServeur reglages;
  reglages.tailleMaxCorps = TAILLE_MAX_CORPS_PONT_OCTETS;
  reglages.fils = FILS_PONT;
  reglages.filtre = [e](const http::RequeteHttp &r) { return e->filtrer(r); };
  reglages.gestionnaire = [e](const http::RequeteHttp &r) {
    return e->routes.traiter(r);
  };
  auto serveur = http::ServeurHttp::demarrer(std::move(ecouteur).valeur(),
                                             std::move(reglages));
  if (!serveur.ok()) {
    return R::echec("Port du mode navigateur indisponible : " +
                    serveur.erreur());
  }
  etat->serveur = std::move(serveur).valeur();
  return R::succes(
      std::unique_ptr<ServeurNavigateur>(new ServeurNavigateur(etat)));
}

void ServeurNavigateur::arreter() {
  if (etat_) {
    etat_->serveur.reset();
  }
}

} // namespace kalvor

#include "main/contexte_application.h"
#include "platform/accueil.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"
#include "platform/fil.h"
#include "platform/occupant_port.h"
#include "platform/ouverture.h"
#include "platform/signaux.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace kalvor {

namespace {
constexpr std::size_t OCTETS_JETON = 32;
constexpr std::size_t OCTETS_INSTANCE = 16;
constexpr std::size_t FILS_TACHES = 4;
constexpr int DELAI_SONDE_MS = 2000;
constexpr std::size_t TAILLE_MAX_FICHIER_INSTANCE_OCTETS = 4096;

// One request to whoever listens on the port; its status and body. The
// request asks for "Connection: close": the answer is read up to the close.
std::optional<std::pair<int, std::string>>
interroger(std::uint16_t port, const std::string &requete) {
  auto connexion = plateforme::connecterBoucleLocale(port);
  if (!connexion.ok() ||
      !plateforme::configurerConnexion(connexion.valeur(), DELAI_SONDE_MS,
                                       DELAI_SONDE_MS)
           .ok() ||
      !plateforme::ecrireTout(connexion.valeur(), requete)) {
    return std::nullopt;
  }
  std::string recu;
  std::array<char, 4096> bloc{};
  for (long n = 0; (n = plateforme::lire(connexion.valeur(), bloc)) > 0;) {
    recu.append(bloc.data(), static_cast<std::size_t>(n));
  }
  const auto fin = recu.find("\r\n\r\n");
  if (recu.size() < 12 || !recu.starts_with("HTTP/1.1 ") ||
      fin == std::string::npos) {
    return std::nullopt;
  }
  return std::pair{std::atoi(recu.c_str() + 9), recu.substr(fin + 4)};
}

// Who answers on the port, when it is this program: its instance id.
std::optional<std::string> instanceSurPort(std::uint16_t port,
                                           const std::string &application) {
  const std::string hote = "127.0.0.1:" + std::to_string(port);
  const auto identite = interroger(port, "GET " + std::string(ROUTE_IDENTITE) +
                                             " HTTP/1.1\r\nHost: " + hote +
                                             "\r\nConnection: close\r\n\r\n");
  const auto lu = identite && identite->first == 200
                      ? lireJson(identite->second)
                      : std::nullopt;
  if (!lu || !lu->is_object() || lu->value("application", "") != application) {
    return std::nullopt;
  }
  return lu->value("instance", "");
}

struct InstanceEnregistree {
  std::uint16_t port = 0;
  std::string instance;
  std::string adresse;
};

std::optional<InstanceEnregistree>
lireInstance(const std::filesystem::path &fichier) {
  std::ifstream flux(fichier, std::ios::binary);
  std::string texte(TAILLE_MAX_FICHIER_INSTANCE_OCTETS, '\0');
  flux.read(texte.data(), static_cast<std::streamsize>(texte.size()));
  texte.resize(static_cast<std::size_t>(flux.gcount()));
  const auto lu = lireJson(texte);
  if (!lu || !lu->is_object() || !(*lu)["port"].is_number_unsigned() ||
      !(*lu)["instance"].is_string() || !(*lu)["adresse"].is_string()) {
    return std::nullopt;
  }
  const auto port = (*lu)["port"].get<std::uint64_t>();
  if (port == 0 || port > 65535) {
    return std::nullopt;
  }
  return InstanceEnregistree{static_cast<std::uint16_t>(port),
                             (*lu)["instance"].get<std::string>(),
                             (*lu)["adresse"].get<std::string>()};
}

// A running copy for this user answers on the port its file names, with
// the instance id its file names: the browser is opened on its link.
bool ramenerInstance(const std::filesystem::path &fichier,
                     const std::string &application) {
  const auto enregistree = lireInstance(fichier);
  if (!enregistree || enregistree->instance.empty()) {
    return false;
  }
  const auto repond = instanceSurPort(enregistree->port, application);
  if (!repond || *repond != enregistree->instance) {
    return false;
  }
  const std::string racine =
      "http://127.0.0.1:" + std::to_string(enregistree->port) + "/";
  std::cout << application << " est déjà ouvert en mode navigateur sur "
            << racine << " : le navigateur s'ouvre sur cette session."
            << std::endl;
  if (auto ouverture =
          plateforme::ouvrirAvecProgrammeHabituel(enregistree->adresse);
      !ouverture.ok()) {
    std::cout << "Navigateur impossible à ouvrir (" << ouverture.erreur()
              << ") : ouvrez vous-même l'adresse " << enregistree->adresse
              << std::endl;
  }
  return true;
}

// The port is held by this program without a link kept for us (another
// user's, or a copy started with other folders): with the same fixed
// secret its link again, else where it runs.
int signalerCopieSansLien(std::uint16_t port, const std::string &application,
                          const std::string &jeton, bool jetonFixe) {
  const std::string hote = "127.0.0.1:" + std::to_string(port);
  const std::string corps = R"({"commande":"etat_serveur_wifi"})";
  const auto meme =
      jetonFixe ? interroger(port, "POST " + std::string(ROUTE_COMMANDE) +
                                       " HTTP/1.1\r\nHost: " + hote +
                                       "\r\nConnection: close" +
                                       "\r\nContent-Type: application/json" +
                                       "\r\nAuthorization: Bearer " + jeton +
                                       "\r\nContent-Length: " +
                                       std::to_string(corps.size()) +
                                       "\r\n\r\n" + corps)
                : std::nullopt;
  if (meme && meme->first == 200) {
    std::cout << "KALVOR_URL=http://" << hote << "/?jeton=" << jeton
              << std::endl;
  }
  std::cout << application << " est déjà ouvert en mode navigateur sur "
            << "http://" << hote << "/ : utilisez le lien KALVOR_URL "
            << "affiché par ce premier lancement." << std::endl;
  return 0;
}

std::string nomOccupant(std::uint16_t port) {
  if (const auto occupant = plateforme::occupantPortTcp(port);
      occupant && !occupant->programme.empty()) {
    return "le programme « " + occupant->programme + " », processus " +
           std::to_string(occupant->processus);
  }
  return "un autre programme";
}

// The asked port, else the next free one, else one the system picks. The
// browser keys its storage by address: on another port the page starts
// with an empty store, and the host's copy of the club brings it back.
Resultat<std::unique_ptr<ServeurNavigateur>>
demarrerSurPortLibre(OptionsNavigateur options, const Repartiteur &repartiteur,
                     std::uint16_t demande) {
  using R = Resultat<std::unique_ptr<ServeurNavigateur>>;
  std::string premiereErreur;
  for (std::uint32_t i = 1; i <= PORTS_SUIVANTS_ESSAYES + 1u; ++i) {
    const std::uint32_t candidat =
        i <= PORTS_SUIVANTS_ESSAYES ? demande + i : 0;
    if (candidat > 65535) {
      continue;
    }
    OptionsNavigateur essai = options;
    essai.port = static_cast<std::uint16_t>(candidat);
    auto serveur = ServeurNavigateur::demarrer(std::move(essai), repartiteur);
    if (serveur.ok()) {
      return serveur;
    }
    if (premiereErreur.empty()) {
      premiereErreur = serveur.erreur();
    }
  }
  return R::echec(premiereErreur);
}

void ecrireInstance(const std::filesystem::path &fichier, std::uint16_t port,
                    const std::string &instance, const std::string &adresse) {
  if (fichier.empty()) {
    return;
  }
  // The link holds the session's secret: for the owner alone.
  auto dossier = plateforme::creerDossiers(fichier.parent_path(),
                                           plateforme::Visibilite::Privee);
  auto ecrit = dossier.ok() ? plateforme::ecrireFichierDurable(
                                  fichier,
                                  nlohmann::json{{"adresse", adresse},
                                                 {"instance", instance},
                                                 {"port", port}}
                                      .dump(),
                                  plateforme::Visibilite::Privee)
                            : Resultat<Rien>::echec(dossier.erreur());
  if (!ecrit.ok()) {
    std::cerr << "Lien de la session impossible à garder : " << ecrit.erreur()
              << "\n";
  }
}

void retirerInstance(const std::filesystem::path &fichier,
                     const std::string &instance) {
  if (fichier.empty()) {
    return;
  }
  // A later start may have taken the file over: only ours goes.
  if (const auto lu = lireInstance(fichier); lu && lu->instance == instance) {
    std::error_code erreur;
    std::filesystem::remove(fichier, erreur);
  }
}
} // namespace

int executerModeNavigateur(const ContexteApplication &contexte,
                           const TableCommandes &table,
                           const DemarrageNavigateur &demarrage) {
  const std::uint16_t port = demarrage.port;
  // Before this mode starts its threads, so that they all inherit the mask
  // and only the wait below receives SIGINT/SIGTERM.
  plateforme::bloquerSignauxArret();
  std::optional<plateforme::Accueil> accueilSysteme;
  if (demarrage.accueil) {
    accueilSysteme.emplace(contexte.identite.nom);
    if (!accueilSysteme->premiere()) {
      std::cout << contexte.identite.nom
                << " est déjà ouvert : le navigateur s'ouvre sur la session "
                   "en cours."
                << std::endl;
      return 0;
    }
  }
  const std::filesystem::path fichierInstance =
      demarrage.dossierDonnees.empty()
          ? std::filesystem::path()
          : demarrage.dossierDonnees / NOM_FICHIER_INSTANCE;
  if (port != 0 && !fichierInstance.empty() &&
      ramenerInstance(fichierInstance, contexte.identite.nom)) {
    return 0;
  }
  OptionsNavigateur options;
  options.port = port;
  options.source = contexte.source;
  options.application = contexte.identite.nom;
  const auto fixe = plateforme::variableEnvironnement("KALVOR_JETON_IPC");
  if (fixe) {
    options.jeton = *fixe;
  } else {
    auto aleatoire = plateforme::hexAleatoire(OCTETS_JETON);
    if (!aleatoire.ok()) {
      std::cerr << "Secret du pont impossible à tirer : " << aleatoire.erreur()
                << "\n";
      return 1;
    }
    options.jeton = aleatoire.valeur();
  }
  auto instance = plateforme::hexAleatoire(OCTETS_INSTANCE);
  if (!instance.ok()) {
    std::cerr << "Identifiant de l'instance impossible à tirer : "
              << instance.erreur() << "\n";
    return 1;
  }
  options.instance = instance.valeur();
  // The UI thread of this mode: one worker, so UI commands keep their order
  // and never run two at a time.
  PoolTravail filUi(1);
  PoolTravail taches(FILS_TACHES);
  Repartiteur repartiteur(
      table,
      [&filUi](std::function<void()> f) { filUi.soumettre(std::move(f)); },
      taches);
  const std::string jeton = options.jeton;
  const std::string application = options.application;
  auto serveur = ServeurNavigateur::demarrer(options, repartiteur);
  if (!serveur.ok()) {
    if (port == 0) {
      std::cerr << serveur.erreur() << "\n";
      return 1;
    }
    // A person's start reaches here only when no copy of theirs runs (the
    // instance claim and the kept link said so): a copy on the port is
    // another user's, and this user needs a port of their own.
    if (!demarrage.accueil && instanceSurPort(port, application)) {
      return signalerCopieSansLien(port, application, jeton, fixe.has_value());
    }
    const std::string occupant = nomOccupant(port);
    serveur = demarrerSurPortLibre(options, repartiteur, port);
    if (!serveur.ok()) {
      std::cerr << serveur.erreur() << " (port " << port << " tenu par "
                << occupant << ")\n";
      return 1;
    }
    std::cerr << "Port " << port << " tenu par " << occupant << " : "
              << application << " s'ouvre sur le port "
              << serveur.valeur()->port()
              << ". Le navigateur range ses données par adresse : s'il "
                 "n'y trouve pas le club, la copie conservée par "
                 "l'application le lui rend."
              << std::endl;
  }
  // The secret rides in the printed link; the first load trades it for a
  // cookie, so the page served to any other local process holds none.
  const std::string adresse =
      "http://127.0.0.1:" + std::to_string(serveur.valeur()->port()) +
      "/?jeton=" + jeton;
  std::cout << "KALVOR_URL=" << adresse << std::endl;
  ecrireInstance(fichierInstance, serveur.valeur()->port(), options.instance,
                 adresse);
  if (accueilSysteme) {
    // A stop signal closes the notice window; "Quitter" leaves this thread
    // waiting, and the process ends below without it.
    std::thread veille([] {
      plateforme::rendrePileInutilisee();
      plateforme::attendreSignalArret();
      plateforme::Accueil::fermer();
    });
    if (accueilSysteme->accueillir(adresse)) {
      veille.detach();
    } else {
      veille.join();
    }
  } else {
    plateforme::attendreSignalArret();
  }
  serveur.valeur()->arreter();
  retirerInstance(fichierInstance, options.instance);
  if (demarrage.avantSortie) {
    demarrage.avantSortie();
  }
  plateforme::arretTermine();
  // A download may still be running on the pool (up to 180 s): the
  // process ends without waiting for it, nothing half-written is kept
  // under a final name.
  std::cout.flush();
  std::_Exit(0);
}

} // namespace kalvor
