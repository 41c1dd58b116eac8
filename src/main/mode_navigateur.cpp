#include "main/mode_navigateur.h"

#include "main/fichiers_embarques.h"
#include "main/politique_securite.h"
#include "main/temps_constant.h"
#include "platform/ipc_connexion.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace kalvor {

namespace {

constexpr std::size_t TAILLE_MAX_ENTETES_OCTETS = 65536;
// A 50 MB file travels as about 67 MB of base64 inside the JSON body.
constexpr std::size_t TAILLE_MAX_CORPS_OCTETS = 96u * 1024u * 1024u;
constexpr std::size_t TAILLE_MORCEAU_OCTETS = 65536;
constexpr int DELAI_ENTREE_SORTIE_MS = 10000;
constexpr int PAUSE_ACCEPTATION_MS = 200;
constexpr int MAX_CONNEXIONS_SIMULTANEES = 64;
constexpr int DELAI_ARRET_CONNEXIONS_MS = 3000;

struct Requete {
  std::string methode;
  std::string chemin;
  std::map<std::string, std::string> entetes; // names in lower case
  std::string corps;
};

struct Reponse {
  int code = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string corps;
  bool politique = false; // adds the security policy header (HTML)
};

std::string minuscules(std::string_view texte) {
  std::string r(texte);
  for (char &c : r) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return r;
}

std::string_view rogner(std::string_view texte) {
  while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t')) {
    texte.remove_prefix(1);
  }
  while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' ||
                            texte.back() == '\r')) {
    texte.remove_suffix(1);
  }
  return texte;
}

// Request line and headers; nothing when they are malformed.
std::optional<Requete> analyserEntetes(std::string_view bloc) {
  Requete requete;
  auto finLigne = bloc.find("\r\n");
  std::string_view ligne = bloc.substr(0, finLigne);
  auto espace1 = ligne.find(' ');
  auto espace2 = ligne.find(' ', espace1 + 1);
  if (espace1 == std::string_view::npos || espace2 == std::string_view::npos) {
    return std::nullopt;
  }
  requete.methode = std::string(ligne.substr(0, espace1));
  std::string_view cible = ligne.substr(espace1 + 1, espace2 - espace1 - 1);
  requete.chemin = std::string(cible.substr(0, cible.find('?')));
  std::size_t position =
      finLigne == std::string_view::npos ? bloc.size() : finLigne + 2;
  while (position < bloc.size()) {
    auto fin = bloc.find("\r\n", position);
    std::string_view entete = bloc.substr(
        position, fin == std::string_view::npos ? std::string_view::npos
                                                : fin - position);
    position = fin == std::string_view::npos ? bloc.size() : fin + 2;
    if (entete.empty()) {
      break;
    }
    auto deuxPoints = entete.find(':');
    if (deuxPoints == std::string_view::npos) {
      return std::nullopt;
    }
    requete.entetes[minuscules(rogner(entete.substr(0, deuxPoints)))] =
        std::string(rogner(entete.substr(deuxPoints + 1)));
  }
  return requete;
}

const char *raison(int code) {
  switch (code) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 413:
    return "Payload Too Large";
  default:
    return "Internal Server Error";
  }
}

void envoyer(plateforme::ConnexionIpc &connexion, const Reponse &reponse,
             bool avecCorps) {
  std::string tete =
      "HTTP/1.1 " + std::to_string(reponse.code) + " " + raison(reponse.code) +
      "\r\nContent-Type: " + reponse.type +
      "\r\nContent-Length: " + std::to_string(reponse.corps.size()) +
      "\r\nCache-Control: no-store"
      "\r\nX-Content-Type-Options: nosniff"
      "\r\nConnection: close\r\n";
  if (reponse.politique) {
    tete += "Content-Security-Policy: " + politiqueSecurite() + "\r\n";
  }
  tete += "\r\n";
  if (avecCorps) {
    tete += reponse.corps;
  }
  (void)connexion.ecrireTout(tete);
}

Reponse reponseJson(int code, const nlohmann::json &valeur) {
  Reponse r;
  r.code = code;
  r.type = "application/json; charset=utf-8";
  r.corps =
      valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Reponse refusJson(int code, const std::string &message) {
  return reponseJson(code, {{"ok", false}, {"erreur", message}});
}

} // namespace

std::string scriptPontNavigateur(const std::string &jeton) {
  // The secret goes through the JSON writer, and "</" is broken up so that
  // no value can close the script element.
  std::string litteral = nlohmann::json(jeton).dump();
  std::string sur;
  for (char c : litteral) {
    if (c == '<') {
      sur += "\\u003c";
    } else {
      sur += c;
    }
  }
  return "<script>(function(){var j=" + sur +
         ";function invoke(c,a){return fetch(\"" + std::string(ROUTE_COMMANDE) +
         "\",{method:\"POST\",headers:{\"Content-Type\":\"application/"
         "json\",Authorization:\"Bearer \"+j},body:JSON.stringify({commande:"
         "c,arguments:a===undefined?{}:a})}).then(function(r){return "
         "r.json()},function(e){throw\"Hôte injoignable : \"+e.message}).then("
         "function(x){if(x&&x.ok)return x.resultat;throw(x&&x.erreur)||"
         "\"Réponse de l'hôte illisible.\"})}Object.defineProperty(window,"
         "\"__KALVOR_HOTE__\",{value:Object.freeze({invoke:invoke})})})();"
         "</script>";
}

struct ServeurNavigateur::Etat {
  OptionsNavigateur options;
  const Repartiteur &repartiteur;
  plateforme::EcouteurIpc ecouteur;
  std::string scriptPont;
  std::atomic<bool> actif{true};
  std::thread filAcceptation;
  std::mutex mutex;
  std::condition_variable conditionConnexions;
  int connexions = 0;
  std::weak_ptr<Etat> soi; // lets connection threads keep the state alive

  Etat(OptionsNavigateur o, const Repartiteur &r, plateforme::EcouteurIpc e)
      : options(std::move(o)), repartiteur(r), ecouteur(std::move(e)),
        scriptPont(scriptPontNavigateur(options.jeton)) {}

  [[nodiscard]] bool hoteAccepte(const Requete &requete) const {
    auto it = requete.entetes.find("host");
    if (it == requete.entetes.end()) {
      return false;
    }
    const std::string port = ":" + std::to_string(ecouteur.port());
    const std::string hote = minuscules(it->second);
    return hote == "127.0.0.1" + port || hote == "localhost" + port;
  }

  [[nodiscard]] Reponse commande(const Requete &requete) const {
    auto it = requete.entetes.find("authorization");
    const std::string_view prefixe = "Bearer ";
    if (it == requete.entetes.end() ||
        it->second.compare(0, prefixe.size(), prefixe) != 0 ||
        !egauxTempsConstant(std::string_view(it->second).substr(prefixe.size()),
                            options.jeton)) {
      return refusJson(401, "Accès refusé : jeton du pont absent ou invalide.");
    }
    auto corps = nlohmann::json::parse(requete.corps, nullptr, false);
    if (corps.is_discarded() || !corps.is_object() ||
        !corps.contains("commande") || !corps["commande"].is_string()) {
      return refusJson(400, "Requête invalide : un objet JSON avec "
                            "« commande » est attendu.");
    }
    nlohmann::json arguments =
        corps.value("arguments", nlohmann::json::object());
    if (arguments.is_null()) {
      arguments = nlohmann::json::object();
    }
    auto promesse = std::make_shared<std::promise<ReponseCommande>>();
    auto avenir = promesse->get_future();
    repartiteur.appeler(corps["commande"].get<std::string>(), arguments,
                        [promesse](ReponseCommande reponse) {
                          promesse->set_value(std::move(reponse));
                        });
    ReponseCommande reponse = avenir.get();
    if (!reponse.ok()) {
      return reponseJson(200, {{"ok", false}, {"erreur", reponse.erreur()}});
    }
    return reponseJson(200, {{"ok", true}, {"resultat", reponse.valeur()}});
  }

  [[nodiscard]] Reponse fichierStatique(const Requete &requete) const {
    Reponse r;
    if (requete.chemin.find("..") != std::string::npos) {
      r.code = 404;
      r.corps = "Not Found";
      return r;
    }
    if (estRouteDePage(requete.chemin) || requete.chemin == "/index.html") {
      auto page = options.source.pageEntree(scriptPont);
      if (!page) {
        r.code = 404;
        r.corps = "index.html introuvable";
        return r;
      }
      r.type = "text/html; charset=utf-8";
      r.corps = std::move(*page);
      r.politique = true;
      return r;
    }
    auto contenu = options.source.lire(requete.chemin);
    if (!contenu) {
      r.code = 404;
      r.corps = "Not Found";
      return r;
    }
    r.type = std::string(embarques::typeContenu(requete.chemin));
    r.corps = std::move(*contenu);
    return r;
  }

  void servir(plateforme::ConnexionIpc connexion) const {
    connexion.definirDelais(DELAI_ENTREE_SORTIE_MS);
    std::string tampon;
    std::size_t finEntetes = std::string::npos;
    std::vector<char> morceau(TAILLE_MORCEAU_OCTETS);
    while (finEntetes == std::string::npos) {
      if (tampon.size() > TAILLE_MAX_ENTETES_OCTETS) {
        return;
      }
      auto lu = connexion.lire(morceau.data(), morceau.size());
      if (!lu.ok() || lu.valeur() == 0) {
        return;
      }
      tampon.append(morceau.data(), lu.valeur());
      finEntetes = tampon.find("\r\n\r\n");
    }
    auto requete =
        analyserEntetes(std::string_view(tampon).substr(0, finEntetes));
    if (!requete) {
      envoyer(connexion, refusJson(400, "Requête mal formée."), true);
      return;
    }
    // A page of another site must not reach this server through a name
    // that resolves to loopback.
    if (!hoteAccepte(*requete)) {
      envoyer(connexion, refusJson(403, "Hôte de la requête refusé."), true);
      return;
    }
    if (requete->entetes.count("transfer-encoding") != 0) {
      envoyer(connexion,
              refusJson(400, "Encodage de transfert non pris en "
                             "charge."),
              true);
      return;
    }
    std::size_t longueur = 0;
    if (auto it = requete->entetes.find("content-length");
        it != requete->entetes.end()) {
      const std::string &texte = it->second;
      if (texte.empty() || texte.size() > 12 ||
          texte.find_first_not_of("0123456789") != std::string::npos) {
        envoyer(connexion, refusJson(400, "Longueur de contenu invalide."),
                true);
        return;
      }
      longueur = std::stoull(texte);
      if (longueur > TAILLE_MAX_CORPS_OCTETS) {
        envoyer(connexion,
                refusJson(413, "Requête trop volumineuse pour le pont."), true);
        return;
      }
    }
    requete->corps = tampon.substr(finEntetes + 4);
    while (requete->corps.size() < longueur) {
      auto lu = connexion.lire(morceau.data(), morceau.size());
      if (!lu.ok() || lu.valeur() == 0) {
        return;
      }
      requete->corps.append(morceau.data(), lu.valeur());
    }
    requete->corps.resize(longueur);

    if (requete->chemin == ROUTE_COMMANDE) {
      if (requete->methode != "POST") {
        envoyer(connexion, refusJson(405, "Méthode non autorisée."), true);
        return;
      }
      envoyer(connexion, commande(*requete), true);
      return;
    }
    if (requete->methode == "GET" || requete->methode == "HEAD") {
      envoyer(connexion, fichierStatique(*requete), requete->methode == "GET");
      return;
    }
    Reponse interdit;
    interdit.code = 405;
    interdit.corps = "Method Not Allowed";
    envoyer(connexion, interdit, true);
  }
};

ServeurNavigateur::ServeurNavigateur(std::shared_ptr<Etat> etat)
    : etat_(std::move(etat)) {}

ServeurNavigateur::~ServeurNavigateur() { arreter(); }

std::uint16_t ServeurNavigateur::port() const { return etat_->ecouteur.port(); }

Resultat<std::unique_ptr<ServeurNavigateur>>
ServeurNavigateur::demarrer(OptionsNavigateur options,
                            const Repartiteur &repartiteur) {
  using R = Resultat<std::unique_ptr<ServeurNavigateur>>;
  auto ecouteur = plateforme::EcouteurIpc::ecouter(options.port);
  if (!ecouteur.ok()) {
    return R::echec("Port du mode navigateur indisponible : " +
                    ecouteur.erreur());
  }
  auto etat = std::make_shared<Etat>(std::move(options), repartiteur,
                                     std::move(ecouteur).valeur());
  etat->soi = etat;
  etat->filAcceptation = std::thread([etat = etat.get()] {
    while (etat->actif.load()) {
      auto connexion = etat->ecouteur.accepter(PAUSE_ACCEPTATION_MS);
      if (!connexion) {
        continue;
      }
      {
        std::lock_guard verrou(etat->mutex);
        if (etat->connexions >= MAX_CONNEXIONS_SIMULTANEES) {
          continue; // closing it is the answer: the page retries
        }
        ++etat->connexions;
      }
      std::thread([etat = etat->soi.lock(),
                   c = std::move(*connexion)]() mutable {
        etat->servir(std::move(c));
        std::lock_guard verrou(etat->mutex);
        --etat->connexions;
        etat->conditionConnexions.notify_all();
      }).detach();
    }
  });
  return R::succes(
      std::unique_ptr<ServeurNavigateur>(new ServeurNavigateur(etat)));
}

void ServeurNavigateur::arreter() {
  if (!etat_ || !etat_->actif.exchange(false)) {
    return;
  }
  if (etat_->filAcceptation.joinable()) {
    etat_->filAcceptation.join();
  }
  std::unique_lock verrou(etat_->mutex);
  etat_->conditionConnexions.wait_for(
      verrou, std::chrono::milliseconds(DELAI_ARRET_CONNEXIONS_MS),
      [this] { return etat_->connexions == 0; });
}

} // namespace kalvor

#include "main/contexte_application.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/signaux.h"

#include <iostream>

namespace kalvor {

namespace {
constexpr std::size_t OCTETS_JETON = 32;
constexpr std::size_t FILS_TACHES = 4;
} // namespace

int executerModeNavigateur(const ContexteApplication &contexte,
                           const TableCommandes &table, std::uint16_t port) {
  // Before this mode starts its threads, so that they all inherit the mask
  // and only the wait below receives SIGINT/SIGTERM.
  plateforme::bloquerSignauxArret();
  OptionsNavigateur options;
  options.port = port;
  options.source = contexte.source;
  if (auto jeton = plateforme::variableEnvironnement("KALVOR_JETON_IPC")) {
    options.jeton = *jeton;
  } else {
    auto aleatoire = plateforme::hexAleatoire(OCTETS_JETON);
    if (!aleatoire.ok()) {
      std::cerr << "Secret du pont impossible à tirer : " << aleatoire.erreur()
                << "\n";
      return 1;
    }
    options.jeton = aleatoire.valeur();
  }
  // The UI thread of this mode: one worker, so UI commands keep their order
  // and never run two at a time.
  PoolTravail filUi(1);
  PoolTravail taches(FILS_TACHES);
  Repartiteur repartiteur(
      table,
      [&filUi](std::function<void()> f) { filUi.soumettre(std::move(f)); },
      taches);
  auto serveur = ServeurNavigateur::demarrer(std::move(options), repartiteur);
  if (!serveur.ok()) {
    std::cerr << serveur.erreur() << "\n";
    return 1;
  }
  std::cout << "KALVOR_URL=http://127.0.0.1:" << serveur.valeur()->port() << "/"
            << std::endl;
  plateforme::attendreSignalArret();
  serveur.valeur()->arreter();
  // A download may still be running on the pool (up to 180 s): the
  // process ends without waiting for it, nothing half-written is kept
  // under a final name.
  std::cout.flush();
  std::_Exit(0);
}

} // namespace kalvor
