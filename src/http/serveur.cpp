#include "http/serveur.h"

#include "platform/scruteur.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

namespace kalvor::http {

namespace {

using Horloge = std::chrono::steady_clock;
constexpr std::uint64_t CLE_ECOUTEUR = 0;
constexpr int PAS_BALAYAGE_MS = 100;
constexpr std::size_t EVENEMENTS_PAR_ATTENTE = 256;

std::string_view messageRefus(int code) {
  switch (code) {
  case 400:
    return "Requête mal formée.";
  case 408:
    return "Requête trop lente : délai de lecture dépassé.";
  case 413:
    return "Requête trop volumineuse.";
  case 431:
    return "En-têtes de requête trop volumineux.";
  case 503:
    return "Serveur occupé : réessayez dans un instant.";
  default:
    return "Erreur interne du serveur.";
  }
}

struct Connexion {
  plateforme::Socket socket;
  std::string tampon;
  Horloge::time_point debut;
  Horloge::time_point derniere;
  std::optional<EnteteRequete> entete;
  std::size_t finEntete = 0;
  std::size_t dejaCherche = 0;
  bool vidange = false; // answered early; the rest is read and dropped
  std::size_t videe = 0;
};

struct Travail {
  plateforme::Socket socket;
  RequeteHttp requete;
};

} // namespace

ReponseHttp reponseRefus(int code, std::string_view message) {
  return ReponseHttp{
      code,
      std::string(TYPE_JSON),
      nlohmann::json{{"ok", false}, {"erreur", message}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace),
      {},
      {}};
}

void TableRoutes::ajouter(std::string methode, std::string chemin,
                          Gestionnaire g) {
  routes_.push_back({std::move(methode), std::move(chemin), std::move(g)});
}

ReponseHttp TableRoutes::traiter(const RequeteHttp &requete) const {
  for (const auto &route : routes_) {
    if (route.methode == requete.methode && route.chemin == requete.chemin) {
      return route.gestionnaire(requete);
    }
  }
  if (autre_) {
    return autre_(requete);
  }
  return reponseTexte(404, "Not Found");
}

struct ServeurHttp::Interne {
  OptionsServeur options;
  plateforme::Socket ecouteur;
  plateforme::Scruteur scruteur;
  std::atomic<bool> actif{true};
  std::atomic<bool> accepter{true};
  std::atomic<std::size_t> ouvertes{0};
  std::thread boucle;
  std::vector<std::thread> travailleurs;

  std::mutex mutexTravail;
  std::condition_variable travailPret;
  std::deque<Travail> travaux;

  Interne(OptionsServeur o, plateforme::Socket e, plateforme::Scruteur s)
      : options(std::move(o)), ecouteur(std::move(e)), scruteur(std::move(s)) {}

  // Loop thread only.
  std::unordered_map<std::uint64_t, Connexion> connexions;
  std::uint64_t prochaineCle = 1;

  void repondreTot(Connexion &c, std::uint64_t cle, int code,
                   std::optional<ReponseHttp> reponse = std::nullopt) {
    const ReponseHttp r =
        reponse ? std::move(*reponse) : reponseRefus(code, messageRefus(code));
    if (!plateforme::ecrireTout(c.socket, serialiserReponse(r, true))) {
      fermer(cle);
      return;
    }
    plateforme::terminerEcriture(c.socket);
    c.vidange = true;
    c.videe = 0;
    c.tampon.clear();
    c.tampon.shrink_to_fit();
    c.derniere = Horloge::now();
    c.debut = c.derniere;
  }

  void fermer(std::uint64_t cle) {
    const auto it = connexions.find(cle);
    if (it == connexions.end()) {
      return;
    }
    scruteur.oublier(it->second.socket);
    connexions.erase(it);
    ouvertes.store(connexions.size());
  }

  void accepterTout() {
    while (accepter.load()) {
      plateforme::Acceptation a = plateforme::accepter(ecouteur);
      if (a.issue != plateforme::IssueAccept::Connexion) {
        return;
      }
      if (connexions.size() >= options.connexionsMax ||
          !plateforme::rendreNonBloquant(a.connexion).ok()) {
        (void)plateforme::ecrireTout(
            a.connexion,
            serialiserReponse(reponseRefus(503, messageRefus(503)), true));
        continue; // closed as it leaves scope
      }
      const std::uint64_t cle = prochaineCle++;
      if (!scruteur.surveiller(a.connexion, cle)) {
        continue;
      }
      Connexion c;
      c.socket = std::move(a.connexion);
      c.debut = Horloge::now();
      c.derniere = c.debut;
      connexions.emplace(cle, std::move(c));
      ouvertes.store(connexions.size());
    }
  }

  void lire(std::uint64_t cle) {
    const auto it = connexions.find(cle);
    if (it == connexions.end()) {
      return;
    }
    Connexion &c = it->second;
    std::array<char, TAILLE_BLOC_LECTURE_OCTETS> bloc{};
    for (;;) {
      const long n = plateforme::lire(c.socket, bloc);
      if (n == plateforme::LECTURE_A_REPRENDRE) {
        break;
      }
      if (n <= 0) {
        fermer(cle); // the peer left or the socket failed: nobody to answer
        return;
      }
      c.derniere = Horloge::now();
      if (c.vidange) {
        c.videe += static_cast<std::size_t>(n);
        if (c.videe > VIDANGE_MAX_OCTETS) {
          fermer(cle);
          return;
        }
        continue;
      }
      c.tampon.append(bloc.data(), static_cast<std::size_t>(n));
      if (!avancer(cle, c)) {
        return; // closed, answered or handed to a worker
      }
    }
  }

  // Parses what has come; false when the connection left the reading state.
  bool avancer(std::uint64_t cle, Connexion &c) {
    if (!c.entete) {
      // Only the new bytes (and the three before them) can complete the
      // blank line.
      const std::size_t depuis = c.dejaCherche >= 3 ? c.dejaCherche - 3 : 0;
      const auto fin = finEntetes(std::string_view(c.tampon).substr(depuis));
      c.dejaCherche = c.tampon.size();
      if (!fin) {
        if (c.tampon.size() > TAILLE_MAX_ENTETES_OCTETS) {
          repondreTot(c, cle, 431);
          return false;
        }
        return true;
      }
      c.finEntete = depuis + *fin;
      if (c.finEntete > TAILLE_MAX_ENTETES_OCTETS + 1) {
        repondreTot(c, cle, 431);
        return false;
      }
      auto analyse =
          analyserEntetes(std::string_view(c.tampon).substr(0, c.finEntete));
      if (const auto *refus = std::get_if<RefusEntete>(&analyse)) {
        repondreTot(c, cle, refus->code);
        return false;
      }
      auto &entete = std::get<EnteteRequete>(analyse);
      if (options.filtre) {
        if (auto refus = options.filtre(entete.requete)) {
          repondreTot(c, cle, refus->code, std::move(*refus));
          return false;
        }
      }
      if (entete.longueurCorps > options.tailleMaxCorps) {
        repondreTot(c, cle, 413);
        return false;
      }
      c.entete = std::move(entete);
    }
    if (c.tampon.size() - c.finEntete < c.entete->longueurCorps) {
      return true;
    }
    RequeteHttp requete = std::move(c.entete->requete);
    requete.corps = c.tampon.substr(c.finEntete, c.entete->longueurCorps);
    plateforme::Socket socket = std::move(c.socket);
    scruteur.oublier(socket);
    connexions.erase(cle);
    ouvertes.store(connexions.size());
    bool confie = false;
    {
      std::lock_guard verrou(mutexTravail);
      if (travaux.size() < REQUETES_EN_ATTENTE_MAX) {
        travaux.push_back({std::move(socket), std::move(requete)});
        confie = true;
      }
    }
    if (confie) {
      // Woken after the lock is released: a worker woken under it would
      // only block again on the mutex this thread still holds.
      travailPret.notify_one();
      return false;
    }
    (void)plateforme::ecrireTout(
        socket, serialiserReponse(reponseRefus(503, messageRefus(503)), true));
    return false;
  }

  void balayer() {
    const auto maintenant = Horloge::now();
    std::vector<std::uint64_t> finies;
    std::vector<std::uint64_t> enRetard;
    for (auto &[cle, c] : connexions) {
      const auto silence = maintenant - c.derniere;
      const auto total = maintenant - c.debut;
      if (c.vidange) {
        if (total > std::chrono::milliseconds(DELAI_VIDANGE_MS)) {
          finies.push_back(cle);
        }
      } else if (silence > std::chrono::milliseconds(options.delaiLectureMs) ||
                 total > std::chrono::milliseconds(options.delaiTotalMs)) {
        enRetard.push_back(cle);
      }
    }
    // Answering may close a connection: never while walking the map.
    for (const auto cle : enRetard) {
      repondreTot(connexions.at(cle), cle, 408);
    }
    for (const auto cle : finies) {
      fermer(cle);
    }
  }

  void executerBoucle() {
    std::array<std::uint64_t, EVENEMENTS_PAR_ATTENTE> pretes{};
    auto dernierBalayage = Horloge::now();
    while (actif.load()) {
      const std::size_t n = scruteur.attendre(pretes, PAS_BALAYAGE_MS);
      for (std::size_t i = 0; i < n; ++i) {
        if (pretes[i] == CLE_ECOUTEUR) {
          accepterTout();
        } else if (pretes[i] != plateforme::CLE_REVEIL) {
          lire(pretes[i]);
        }
      }
      if (!accepter.load() && ecouteur.valide()) {
        scruteur.oublier(ecouteur);
        ecouteur.fermer();
      }
      const auto maintenant = Horloge::now();
      if (maintenant - dernierBalayage >=
          std::chrono::milliseconds(PAS_BALAYAGE_MS)) {
        balayer();
        dernierBalayage = maintenant;
      }
    }
    connexions.clear();
    ouvertes.store(0);
  }

  void travailler() {
    for (;;) {
      Travail travail;
      {
        std::unique_lock verrou(mutexTravail);
        travailPret.wait(verrou,
                         [&] { return !travaux.empty() || !actif.load(); });
        if (!actif.load()) {
          return;
        }
        travail = std::move(travaux.front());
        travaux.pop_front();
      }
      servir(std::move(travail));
    }
  }

  void servir(Travail travail) {
    ReponseHttp reponse;
    try {
      reponse = options.gestionnaire(travail.requete);
    } catch (const std::exception &) {
      // Only allocation failure gets here; the client still gets an answer.
      reponse = reponseTexte(500, "Internal Server Error");
    }
    if (!plateforme::configurerConnexion(travail.socket, DELAI_ECRITURE_MS,
                                         DELAI_ECRITURE_MS)
             .ok()) {
      return;
    }
    const std::string tete = enteteReponse(reponse);
    std::vector<std::string_view> morceaux = {tete};
    if (travail.requete.methode != "HEAD") {
      morceaux.emplace_back(reponse.corps);
      for (const auto &morceau : reponse.suite) {
        morceaux.emplace_back(*morceau);
      }
    }
    (void)plateforme::ecrireTout(travail.socket, morceaux);
  }
};

ServeurHttp::ServeurHttp(std::unique_ptr<Interne> interne, std::uint16_t port)
    : interne_(std::move(interne)), port_(port) {}

Resultat<std::unique_ptr<ServeurHttp>>
ServeurHttp::demarrer(plateforme::Socket ecouteur, OptionsServeur options) {
  using R = Resultat<std::unique_ptr<ServeurHttp>>;
  const auto port = plateforme::portLocal(ecouteur);
  if (!port.ok()) {
    return R::echec(port.erreur());
  }
  if (auto r = plateforme::rendreNonBloquant(ecouteur); !r.ok()) {
    return R::echec(r.erreur());
  }
  auto scruteur = plateforme::Scruteur::creer();
  if (!scruteur.ok()) {
    return R::echec(scruteur.erreur());
  }
  auto interne = std::make_unique<Interne>(
      std::move(options), std::move(ecouteur), std::move(scruteur).valeur());
  if (!interne->scruteur.surveiller(interne->ecouteur, CLE_ECOUTEUR)) {
    return R::echec("surveillance de l'écoute impossible");
  }
  Interne *i = interne.get();
  try {
    for (std::size_t k = 0; k < i->options.fils; ++k) {
      i->travailleurs.emplace_back([i] { i->travailler(); });
    }
    i->boucle = std::thread([i] { i->executerBoucle(); });
  } catch (const std::system_error &e) {
    i->actif.store(false);
    i->travailPret.notify_all();
    for (auto &t : i->travailleurs) {
      t.join();
    }
    return R::echec(e.what());
  }
  return R::succes(std::unique_ptr<ServeurHttp>(
      new ServeurHttp(std::move(interne), port.valeur())));
}

ServeurHttp::~ServeurHttp() {
  interne_->actif.store(false);
  interne_->scruteur.reveiller();
  if (interne_->boucle.joinable()) {
    interne_->boucle.join();
  }
  {
    std::lock_guard verrou(interne_->mutexTravail);
    interne_->travailPret.notify_all();
  }
  for (auto &t : interne_->travailleurs) {
    t.join();
  }
}

void ServeurHttp::cesserAccepter() {
  interne_->accepter.store(false);
  interne_->scruteur.reveiller();
}

std::size_t ServeurHttp::connexionsOuvertes() const {
  return interne_->ouvertes.load();
}

} // namespace kalvor::http
