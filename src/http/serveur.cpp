#include "http/serveur.h"

#include "commun/verrous.h"

#include "platform/fil.h"
#include "platform/scruteur.h"
#include "platform/signaux.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <nlohmann/json.hpp>
#include <system_error>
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

enum class Phase {
  Lecture,  // a request is being read (its first byte may not be here yet)
  Inactive, // kept after an answer, no byte of the next request yet
  Vidange,  // answered early; the rest is read and dropped
  Ecriture, // an answer the send buffer did not take whole waits for room
};

// An answer the client has not taken whole: its pieces, the body's shared
// with the caches they come from (a slow phone costs no copy of a large
// snapshot), and how far the send got.
class EnvoiEnCours {
public:
  // What is left of `tete` then `reponse`'s body once `ecrits` bytes left.
  EnvoiEnCours(std::string tete, ReponseHttp reponse, bool avecCorps,
               std::size_t ecrits) {
    morceaux_.push_back(std::make_shared<const std::string>(std::move(tete)));
    if (avecCorps) {
      morceaux_.push_back(
          std::make_shared<const std::string>(std::move(reponse.corps)));
      for (auto &m : reponse.suite) {
        morceaux_.push_back(std::move(m));
      }
    }
    avancer(ecrits);
  }
  [[nodiscard]] bool fini() const { return index_ >= morceaux_.size(); }
  // The next pieces to send, as many as one system call takes.
  [[nodiscard]] std::vector<std::string_view> suivants() const {
    constexpr std::size_t PAR_APPEL = 64;
    std::vector<std::string_view> vues;
    for (std::size_t i = index_;
         i < morceaux_.size() && vues.size() < PAR_APPEL; ++i) {
      if (!morceaux_[i]->empty()) {
        vues.emplace_back(std::string_view(*morceaux_[i])
                              .substr(i == index_ ? decalage_ : 0));
      }
    }
    return vues;
  }
  void avancer(std::size_t n) {
    while (index_ < morceaux_.size()) {
      const std::size_t reste = morceaux_[index_]->size() - decalage_;
      if (n < reste) {
        decalage_ += n;
        return;
      }
      n -= reste;
      morceaux_[index_].reset(); // sent: its bytes may go
      ++index_;
      decalage_ = 0;
    }
  }

private:
  std::vector<std::shared_ptr<const std::string>> morceaux_;
  std::size_t index_ = 0;
  std::size_t decalage_ = 0;
};

struct Connexion {
  plateforme::Socket socket;
  std::string tampon;
  Horloge::time_point debut;
  Horloge::time_point derniere;
  std::optional<EnteteRequete> entete;
  std::size_t finEntete = 0;
  std::size_t dejaCherche = 0;
  Phase phase = Phase::Lecture;
  bool surveillee = false;
  std::size_t videe = 0;
  std::list<std::uint64_t>::iterator placeInactive; // in Phase::Inactive
  // Phase::Ecriture: what is left to send, and whether the connection is
  // kept once it is sent.
  std::optional<EnvoiEnCours> envoi;
  bool garderApresEnvoi = false;
  Horloge::time_point debutEnvoi;
  std::string adresseClient;
  std::string adresseLocale;
};

struct Travail {
  plateforme::Socket socket;
  RequeteHttp requete;
  std::string reste; // bytes read past the request (pipelined requests)
  bool garder = false;
  std::string adresseClient;
  std::string adresseLocale;
};

// A connection on its way back from a worker to the event loop: kept for
// its next request, or with the end of an answer the client has not taken
// yet (the loop sends it as the client reads).
struct Retour {
  std::uint64_t cle = 0;
  plateforme::Socket socket;
  std::string reste;
  Horloge::time_point fin;
  std::optional<EnvoiEnCours> envoi;
  bool garder = false;
  std::string adresseClient;
  std::string adresseLocale;
};

} // namespace

std::size_t connexionsPermises(std::size_t voulues, std::size_t limiteFichiers,
                               std::size_t fils) {
  if (limiteFichiers == 0) {
    return voulues;
  }
  const std::size_t parServeur =
      limiteFichiers > DESCRIPTEURS_RESERVES
          ? (limiteFichiers - DESCRIPTEURS_RESERVES) / SERVEURS_PAR_PROCESSUS
          : 0;
  const std::size_t horsBoucle = REQUETES_EN_ATTENTE_MAX + fils;
  const std::size_t permises = parServeur > horsBoucle + CONNEXIONS_OUVERTES_MIN
                                   ? parServeur - horsBoucle
                                   : CONNEXIONS_OUVERTES_MIN;
  return std::min(voulues, permises);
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
  // The listener left the watcher after accept failed with no connection
  // to spare; the next sweep gives it back (loop thread only).
  bool ecouteReposee = false;
  std::atomic<std::size_t> ouvertes{0};
  std::atomic<std::uint64_t> prochaineCle{1};
  std::thread boucle;

  Mutex mutexTravail;
  std::condition_variable travailPret;
  // Started by the loop thread only.
  std::vector<std::thread> travailleurs GUARDED_BY(mutexTravail);
  std::deque<Travail> travaux GUARDED_BY(mutexTravail);
  // Workers blocked waiting for a request.
  std::size_t travailleursLibres GUARDED_BY(mutexTravail) = 0;

  // Kept connections handed back by workers, not yet taken by the loop.
  Mutex mutexRetours;
  std::deque<Retour> retours GUARDED_BY(mutexRetours);

  Interne(OptionsServeur o, plateforme::Socket e, plateforme::Scruteur s)
      : options(std::move(o)), ecouteur(std::move(e)), scruteur(std::move(s)) {}

  // Loop thread only.
  std::unordered_map<std::uint64_t, Connexion> connexions;
  // Keys of the connections in Phase::Inactive, oldest first.
  std::list<std::uint64_t> inactives;
  // One buffer for every read: not cleared per event, as a local one
  // would be.
  std::array<char, TAILLE_BLOC_LECTURE_OCTETS> blocLecture{};

  void repondreTot(Connexion &c, std::uint64_t cle, int code,
                   std::optional<ReponseHttp> reponse = std::nullopt) {
    const ReponseHttp r =
        reponse ? std::move(*reponse) : reponseRefus(code, messageRefus(code));
    if (!plateforme::ecrireTout(c.socket, serialiserReponse(r, true))) {
      fermer(cle);
      return;
    }
    plateforme::terminerEcriture(c.socket);
    c.phase = Phase::Vidange;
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
    if (it->second.phase == Phase::Inactive) {
      inactives.erase(it->second.placeInactive);
    }
    if (it->second.surveillee) {
      scruteur.oublier(it->second.socket);
    }
    connexions.erase(it);
    ouvertes.store(connexions.size());
  }

  // A kept connection waits for its next request; the oldest idle one
  // makes room when there are too many.
  void mettreInactive(std::uint64_t cle, Connexion &c) {
    c.phase = Phase::Inactive;
    c.placeInactive = inactives.insert(inactives.end(), cle);
    if (inactives.size() > options.inactivesMax) {
      fermer(inactives.front());
    }
  }

  // Takes the connections workers handed back. One that comes with bytes of
  // its next request is parsed at once (the socket may have nothing more to
  // say); the others were already given to the watcher by the worker.
  void reprendre() {
    std::deque<Retour> lot;
    {
      Verrou verrou(mutexRetours);
      lot.swap(retours);
    }
    for (auto &r : lot) {
      const std::uint64_t cle = r.cle;
      Connexion nouvelle;
      nouvelle.socket = std::move(r.socket);
      nouvelle.tampon = std::move(r.reste);
      nouvelle.debut = r.fin;
      nouvelle.derniere = r.fin;
      nouvelle.adresseClient = std::move(r.adresseClient);
      nouvelle.adresseLocale = std::move(r.adresseLocale);
      nouvelle.surveillee = nouvelle.tampon.empty() && !r.envoi;
      Connexion &c = connexions.emplace(cle, std::move(nouvelle)).first->second;
      ouvertes.store(connexions.size());
      if (r.envoi) {
        c.phase = Phase::Ecriture;
        c.envoi = std::move(*r.envoi);
        c.garderApresEnvoi = r.garder;
        c.debutEnvoi = r.fin;
        if (!scruteur.surveiller(c.socket, cle,
                                 plateforme::Scruteur::Attente::Ecriture)) {
          fermer(cle);
        } else {
          c.surveillee = true;
        }
      } else if (!accepter.load()) {
        fermer(cle); // stopping: nothing more is read
      } else if (c.tampon.empty()) {
        mettreInactive(cle, c);
      } else if (avancer(cle, c) || connexions.contains(cle)) {
        // Still reading, or answered early and draining: now it needs the
        // watcher.
        Connexion &encore = connexions.at(cle);
        if (!encore.surveillee) {
          if (!scruteur.surveiller(encore.socket, cle)) {
            fermer(cle);
          } else {
            encore.surveillee = true;
          }
        }
      }
    }
  }

  void accepterTout() {
    while (accepter.load()) {
      plateforme::Acceptation a = plateforme::accepter(ecouteur);
      if (a.issue == plateforme::IssueAccept::Echec) {
        // Out of files, most likely: one silent connection makes room, or
        // the listener rests until the next sweep instead of waking the
        // loop again at once.
        if (!faireDeLaPlace()) {
          scruteur.oublier(ecouteur);
          ecouteReposee = true;
          return;
        }
        continue;
      }
      if (a.issue != plateforme::IssueAccept::Connexion) {
        return;
      }
      if (connexions.size() >= options.connexionsMax) {
        // A connection that is doing something beats a kept idle one, or
        // the oldest one that has said nothing since it connected.
        faireDeLaPlace();
      }
      if (connexions.size() >= options.connexionsMax ||
          !plateforme::rendreNonBloquant(a.connexion).ok()) {
        (void)plateforme::ecrireTout(
            a.connexion,
            serialiserReponse(reponseRefus(503, messageRefus(503)), true));
        continue; // closed as it leaves scope
      }
      const std::uint64_t cle = prochaineCle.fetch_add(1);
      if (!scruteur.surveiller(a.connexion, cle)) {
        continue;
      }
      plateforme::envoyerSansAttente(a.connexion);
      Connexion c;
      c.surveillee = true;
      c.socket = std::move(a.connexion);
      c.adresseClient = std::move(a.adresseDistante);
      c.adresseLocale = std::move(a.adresseLocale);
      c.debut = Horloge::now();
      c.derniere = c.debut;
      connexions.emplace(cle, std::move(c));
      ouvertes.store(connexions.size());
    }
  }

  // Closes the connection that costs the least to lose: the oldest kept
  // idle one, else the oldest that has not sent a byte since it connected.
  // False when every connection is in the middle of a request.
  bool faireDeLaPlace() {
    if (!inactives.empty()) {
      fermer(inactives.front());
      return true;
    }
    std::optional<std::uint64_t> muette;
    Horloge::time_point plusAncienne{};
    for (const auto &[cle, c] : connexions) {
      if (c.phase == Phase::Lecture && c.tampon.empty() && !c.entete &&
          (!muette || c.debut < plusAncienne)) {
        muette = cle;
        plusAncienne = c.debut;
      }
    }
    if (!muette) {
      return false;
    }
    fermer(*muette);
    return true;
  }

  void lire(std::uint64_t cle) {
    const auto it = connexions.find(cle);
    if (it == connexions.end()) {
      return;
    }
    Connexion &c = it->second;
    if (c.phase == Phase::Ecriture) {
      envoyerSuite(cle, c);
      return;
    }
    auto &bloc = blocLecture;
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
      if (c.phase == Phase::Inactive) {
        // The next request's deadlines start with its first byte.
        inactives.erase(c.placeInactive);
        c.phase = Phase::Lecture;
        c.debut = c.derniere;
      }
      if (c.phase == Phase::Vidange) {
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
      if (static_cast<std::size_t>(n) < bloc.size()) {
        // Most likely all there is: the watcher reports any more, which
        // spares a read that would only say "nothing yet".
        break;
      }
    }
  }

  // Parses what has come; false when the connection left the reading state.
  // Requests the loop answers itself are taken one after the other while
  // whole ones are in the buffer (pipelining).
  bool avancer(std::uint64_t cle, Connexion &c) {
    for (;;) {
      switch (avancerUne(cle, c)) {
      case Avancee::Attente:
        return true;
      case Avancee::Quittee:
        return false;
      case Avancee::Repondue:
        if (c.tampon.empty()) {
          mettreInactive(cle, c);
          return true;
        }
        break; // the next pipelined request is already here
      }
    }
  }

  enum class Avancee {
    Attente,  // more bytes are needed
    Quittee,  // closed, refused or handed to a worker
    Repondue, // answered by the loop; the connection is kept
  };

  Avancee avancerUne(std::uint64_t cle, Connexion &c) {
    if (!c.entete) {
      // Only the new bytes (and the three before them) can complete the
      // blank line.
      const std::size_t depuis = c.dejaCherche >= 3 ? c.dejaCherche - 3 : 0;
      const auto fin = finEntetes(std::string_view(c.tampon).substr(depuis));
      c.dejaCherche = c.tampon.size();
      if (!fin) {
        if (c.tampon.size() > TAILLE_MAX_ENTETES_OCTETS) {
          repondreTot(c, cle, 431);
          return Avancee::Quittee;
        }
        return Avancee::Attente;
      }
      c.finEntete = depuis + *fin;
      if (c.finEntete > TAILLE_MAX_ENTETES_OCTETS + 1) {
        repondreTot(c, cle, 431);
        return Avancee::Quittee;
      }
      auto analyse =
          analyserEntetes(std::string_view(c.tampon).substr(0, c.finEntete));
      if (const auto *refus = std::get_if<RefusEntete>(&analyse)) {
        repondreTot(c, cle, refus->code);
        return Avancee::Quittee;
      }
      auto &entete = std::get<EnteteRequete>(analyse);
      entete.requete.adresseClient = c.adresseClient;
      entete.requete.adresseLocale = c.adresseLocale;
      if (options.filtre) {
        if (auto refus = options.filtre(entete.requete)) {
          repondreTot(c, cle, refus->code, std::move(*refus));
          return Avancee::Quittee;
        }
      }
      if (entete.longueurCorps > options.tailleMaxCorps) {
        repondreTot(c, cle, 413);
        return Avancee::Quittee;
      }
      c.entete = std::move(entete);
    }
    if (c.tampon.size() - c.finEntete < c.entete->longueurCorps) {
      return Avancee::Attente;
    }
    const std::size_t finRequete = c.finEntete + c.entete->longueurCorps;
    RequeteHttp requete = std::move(c.entete->requete);
    const bool garder = c.entete->garderConnexion;
    requete.corps = c.tampon.substr(c.finEntete, c.entete->longueurCorps);
    if (options.immediat) {
      std::optional<ReponseHttp> reponse;
      try {
        reponse = options.immediat(requete);
      } catch (const std::exception &) {
        // Only allocation failure gets here: a worker tries again.
      }
      if (reponse) {
        return repondreIci(cle, c, requete, std::move(*reponse), garder,
                           finRequete);
      }
    }
    std::string reste =
        finRequete < c.tampon.size() ? c.tampon.substr(finRequete) : "";
    confier(cle, c, Travail{{}, std::move(requete), std::move(reste), garder});
    return Avancee::Quittee;
  }

  // Workers start on demand: one more when the queue holds more requests
  // than workers wait idle, up to the pool's size, so that a server with
  // little to do runs few threads. False when the queued request has no
  // worker and none can be started. Loop thread.
  bool assurerTravailleur() REQUIRES(mutexTravail) {
    if (travaux.size() <= travailleursLibres ||
        travailleurs.size() >= options.fils) {
      return !travailleurs.empty();
    }
    try {
      travailleurs.emplace_back([this] { travailler(); });
    } catch (const std::system_error &) {
      return !travailleurs.empty();
    }
    return true;
  }

  // Takes the connection out of the loop and queues it for a worker; past
  // the queue's bound the client is refused at once.
  void confier(std::uint64_t cle, Connexion &c, Travail travail) {
    travail.socket = std::move(c.socket);
    travail.adresseClient = c.adresseClient;
    travail.adresseLocale = c.adresseLocale;
    if (c.surveillee) {
      scruteur.oublier(travail.socket);
    }
    connexions.erase(cle);
    ouvertes.store(connexions.size());
    plateforme::Socket refuse;
    {
      Verrou verrou(mutexTravail);
      if (travaux.size() < REQUETES_EN_ATTENTE_MAX) {
        travaux.push_back(std::move(travail));
        if (!assurerTravailleur()) {
          refuse = std::move(travaux.back().socket);
          travaux.pop_back();
        }
      } else {
        refuse = std::move(travail.socket);
      }
    }
    if (!refuse.valide()) {
      // Woken after the lock is released: a worker woken under it would
      // only block again on the mutex this thread still holds.
      travailPret.notify_one();
      return;
    }
    (void)plateforme::ecrireTout(
        refuse, serialiserReponse(reponseRefus(503, messageRefus(503)), true));
  }

  // Whether the connection stays open after this answer. Decided before the
  // head is written, so that it says the truth.
  [[nodiscard]] bool garderApres(bool demande) const {
    return demande && accepter.load() && actif.load();
  }

  // The answer as it goes on the wire: the head, then the body and its
  // shared pieces (none of them for HEAD).
  [[nodiscard]] static std::vector<std::string_view>
  morceauxReponse(const std::string &tete, const RequeteHttp &requete,
                  const ReponseHttp &reponse) {
    std::vector<std::string_view> morceaux = {tete};
    if (requete.methode != "HEAD") {
      morceaux.emplace_back(reponse.corps);
      for (const auto &morceau : reponse.suite) {
        morceaux.emplace_back(*morceau);
      }
    }
    return morceaux;
  }

  // Writes an answer from the loop. What the send buffer does not take now
  // (a client that reads slowly, a large file) waits in the loop for room,
  // under the write deadlines: neither the loop nor a worker waits.
  Avancee repondreIci(std::uint64_t cle, Connexion &c,
                      const RequeteHttp &requete, ReponseHttp reponse,
                      bool garderDemande, std::size_t finRequete) {
    const bool garder = garderApres(garderDemande);
    std::string tete = enteteReponse(reponse, garder);
    const auto morceaux = morceauxReponse(tete, requete, reponse);
    std::size_t total = 0;
    for (const auto m : morceaux) {
      total += m.size();
    }
    const long ecrits = plateforme::ecrireSansAttendre(c.socket, morceaux);
    if (ecrits < 0) {
      fermer(cle);
      return Avancee::Quittee;
    }
    c.tampon.erase(0, finRequete);
    c.entete.reset();
    c.finEntete = 0;
    c.dejaCherche = 0;
    c.derniere = Horloge::now();
    c.debut = c.derniere;
    if (static_cast<std::size_t>(ecrits) < total) {
      attendrePlace(cle, c,
                    EnvoiEnCours(std::move(tete), std::move(reponse),
                                 requete.methode != "HEAD",
                                 static_cast<std::size_t>(ecrits)),
                    garder);
      return Avancee::Quittee;
    }
    if (!garder) {
      fermer(cle);
      return Avancee::Quittee;
    }
    return Avancee::Repondue;
  }

  // The client has not taken the whole answer: the loop sends the rest as
  // room appears, under the write deadlines, so that a client that does not
  // read holds no worker and no thread.
  void attendrePlace(std::uint64_t cle, Connexion &c, EnvoiEnCours envoi,
                     bool garder) {
    c.phase = Phase::Ecriture;
    c.envoi = std::move(envoi);
    c.garderApresEnvoi = garder;
    c.debutEnvoi = Horloge::now();
    c.derniere = c.debutEnvoi;
    const bool vu =
        c.surveillee
            ? scruteur.changerAttente(c.socket, cle,
                                      plateforme::Scruteur::Attente::Ecriture)
            : scruteur.surveiller(c.socket, cle,
                                  plateforme::Scruteur::Attente::Ecriture);
    if (!vu) {
      fermer(cle);
      return;
    }
    c.surveillee = true;
  }

  void envoyerSuite(std::uint64_t cle, Connexion &c) {
    const long ecrits =
        plateforme::ecrireSansAttendre(c.socket, c.envoi->suivants());
    if (ecrits < 0) {
      fermer(cle);
      return;
    }
    if (ecrits > 0) {
      c.envoi->avancer(static_cast<std::size_t>(ecrits));
      c.derniere = Horloge::now();
    }
    if (!c.envoi->fini()) {
      return;
    }
    c.envoi.reset();
    if (!c.garderApresEnvoi || !accepter.load() ||
        !scruteur.changerAttente(c.socket, cle,
                                 plateforme::Scruteur::Attente::Lecture)) {
      fermer(cle);
      return;
    }
    c.phase = Phase::Lecture;
    c.debut = c.derniere;
    if (c.tampon.empty()) {
      mettreInactive(cle, c);
    } else {
      (void)avancer(cle, c); // the next pipelined request was already here
    }
  }

  void balayer() {
    const auto maintenant = Horloge::now();
    std::vector<std::uint64_t> finies;
    std::vector<std::uint64_t> enRetard;
    for (auto &[cle, c] : connexions) {
      const auto silence = maintenant - c.derniere;
      const auto total = maintenant - c.debut;
      if (c.phase == Phase::Vidange) {
        if (total > std::chrono::milliseconds(DELAI_VIDANGE_MS)) {
          finies.push_back(cle);
        }
      } else if (c.phase == Phase::Ecriture) {
        // A client that stops reading, or reads too slowly to take the
        // answer in time, is cut.
        if (silence > std::chrono::milliseconds(DELAI_ECRITURE_MS) ||
            maintenant - c.debutEnvoi >
                std::chrono::milliseconds(DELAI_TOTAL_ECRITURE_MS)) {
          finies.push_back(cle);
        }
      } else if (c.phase == Phase::Inactive) {
        // Nothing was asked: closed without an answer.
        if (!accepter.load() ||
            silence > std::chrono::milliseconds(options.delaiInactiviteMs)) {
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
    plateforme::rendrePileInutilisee();
    std::array<std::uint64_t, EVENEMENTS_PAR_ATTENTE> pretes{};
    auto dernierBalayage = Horloge::now();
    while (actif.load()) {
      const std::size_t n = scruteur.attendre(pretes, PAS_BALAYAGE_MS);
      // Before the events: a worker registers a kept socket and queues it
      // under one lock, so any event for it finds it here.
      reprendre();
      for (std::size_t i = 0; i < n; ++i) {
        if (pretes[i] == CLE_ECOUTEUR) {
          accepterTout();
        } else if (pretes[i] != plateforme::CLE_REVEIL) {
          lire(pretes[i]);
        }
      }
      if (!accepter.load() && ecouteur.valide()) {
        if (!ecouteReposee) {
          scruteur.oublier(ecouteur);
        }
        ecouteReposee = false;
        ecouteur.fermer();
      }
      const auto maintenant = Horloge::now();
      if (maintenant - dernierBalayage >=
          std::chrono::milliseconds(PAS_BALAYAGE_MS)) {
        if (ecouteReposee && ecouteur.valide()) {
          ecouteReposee = !scruteur.surveiller(ecouteur, CLE_ECOUTEUR);
        }
        balayer();
        dernierBalayage = maintenant;
      }
    }
    inactives.clear();
    connexions.clear();
    ouvertes.store(0);
  }

  void travailler() {
    plateforme::rendrePileInutilisee();
    for (;;) {
      Travail travail;
      {
        Verrou verrou(mutexTravail);
        ++travailleursLibres;
        while (travaux.empty() && actif.load()) {
          verrou.attendre(travailPret);
        }
        --travailleursLibres;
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
    const bool garder = garderApres(travail.garder);
    std::string tete = enteteReponse(reponse, garder);
    const auto morceaux = morceauxReponse(tete, travail.requete, reponse);
    // The socket stays non-blocking: what the send buffer does not take
    // now goes back to the loop with the connection, and the worker is
    // free for the next request whether the client reads or not.
    std::size_t total = 0;
    for (const auto m : morceaux) {
      total += m.size();
    }
    const long ecrits =
        plateforme::ecrireSansAttendre(travail.socket, morceaux);
    if (ecrits < 0) {
      return; // closed as it leaves scope
    }
    if (static_cast<std::size_t>(ecrits) < total) {
      // Read before the move below: argument order is unspecified.
      const bool avecCorps = travail.requete.methode != "HEAD";
      rendre(std::move(travail),
             EnvoiEnCours(std::move(tete), std::move(reponse), avecCorps,
                          static_cast<std::size_t>(ecrits)),
             garder);
      return;
    }
    if (!garder) {
      return;
    }
    rendre(std::move(travail));
  }

  // The connection goes back to the loop with the addresses it came with.
  void rendre(Travail travail, std::optional<EnvoiEnCours> envoi = std::nullopt,
              bool garder = true) {
    Retour retour{prochaineCle.fetch_add(1),
                  std::move(travail.socket),
                  std::move(travail.reste),
                  Horloge::now(),
                  std::move(envoi),
                  garder,
                  std::move(travail.adresseClient),
                  std::move(travail.adresseLocale)};
    const bool attendOctets = retour.reste.empty() && !retour.envoi;
    {
      Verrou verrou(mutexRetours);
      // Watched straight away when there is nothing to parse yet: the loop
      // wakes only when the next request comes.
      if (attendOctets && !scruteur.surveiller(retour.socket, retour.cle)) {
        return;
      }
      retours.push_back(std::move(retour));
    }
    if (!attendOctets) {
      scruteur.reveiller();
    }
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
  // Past the open-file limit accept fails and every client waits: the
  // caps stay below it.
  options.connexionsMax = connexionsPermises(
      options.connexionsMax, plateforme::limiteFichiersOuverts(), options.fils);
  options.inactivesMax = std::min(options.inactivesMax, options.connexionsMax);
  auto interne = std::make_unique<Interne>(
      std::move(options), std::move(ecouteur), std::move(scruteur).valeur());
  if (!interne->scruteur.surveiller(interne->ecouteur, CLE_ECOUTEUR)) {
    return R::echec("surveillance de l'écoute impossible");
  }
  Interne *i = interne.get();
  // The workers come with the first requests (assurerTravailleur).
  try {
    i->boucle = std::thread([i] { i->executerBoucle(); });
  } catch (const std::system_error &e) {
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
  // The loop has ended: no worker starts any more.
  std::vector<std::thread> travailleurs;
  {
    Verrou verrou(interne_->mutexTravail);
    travailleurs.swap(interne_->travailleurs);
    interne_->travailPret.notify_all();
  }
  for (auto &t : travailleurs) {
    t.join();
  }
  Verrou verrou(interne_->mutexRetours);
  interne_->retours.clear();
}

void ServeurHttp::cesserAccepter() {
  interne_->accepter.store(false);
  interne_->scruteur.reveiller();
}

std::size_t ServeurHttp::connexionsOuvertes() const {
  return interne_->ouvertes.load();
}

} // namespace kalvor::http
