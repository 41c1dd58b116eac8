#include "lan/service_lan.h"

#include "files/noms_fichiers.h"

#include "lan/reprise_etat.h"
#include "lan/texte.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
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

// The system's per-user data folder: on Windows there is neither
// XDG_DATA_HOME nor HOME, and the state (with its queue of accepted
// mutations) must still reach the disk.
std::optional<std::filesystem::path> dossierDonneesSysteme() {
  return plateforme::dossierDonneesApplications();
}

ServiceLan::ServiceLan(OptionsServiceLan options)
    : options_(std::move(options)),
      statiques_(options_.lecteurFichiers, options_.lecteurImmediat) {
  const auto api = [this](const RequeteHttp &r) { return traiterApi(r); };
  for (const char *chemin :
       {"/api/wifi/info", "/api/wifi/salt", "/api/wifi/snapshot"}) {
    routes_.ajouter("GET", chemin, api);
  }
  for (const char *chemin : {"/api/wifi/rejoindre", "/api/wifi/login",
                             "/api/wifi/logout", "/api/wifi/mutate"}) {
    routes_.ajouter("POST", chemin, api);
  }
  routes_.autre([this](const RequeteHttp &r) {
    if (r.methode == "OPTIONS") {
      return reponseTexte(204, "");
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
  std::lock_guard verrou(mutexEcoute_);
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

std::filesystem::path
ServiceLan::cheminJournal(const std::filesystem::path &fichierEtat) {
  return std::filesystem::path(fichierEtat).replace_extension(".journal");
}

namespace {

// A file read back at a start: absent, its bytes, or why it could not be.
struct FichierLu {
  enum class Issue { Absent, Lu, Dossier, Illisible } issue = Issue::Absent;
  std::string octets;
  std::string erreur;
};

FichierLu lireFichierBrut(const std::filesystem::path &chemin) {
  FichierLu lu;
  std::error_code code;
  const auto statut = std::filesystem::status(chemin, code);
  if (code || !std::filesystem::exists(statut)) {
    return lu;
  }
  if (std::filesystem::is_directory(statut)) {
    lu.issue = FichierLu::Issue::Dossier;
    return lu;
  }
  // The standard streams throw their own English words from inside a read
  // (a folder, a failing disk): caught here, said in French by the caller.
  try {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) {
      lu.issue = FichierLu::Issue::Illisible;
      lu.erreur = "ouverture impossible";
      return lu;
    }
    std::ostringstream tout;
    tout << flux.rdbuf();
    lu.octets = std::move(tout).str();
    lu.issue = FichierLu::Issue::Lu;
  } catch (const std::exception &) {
    lu.issue = FichierLu::Issue::Illisible;
    lu.erreur = "lecture impossible";
  }
  return lu;
}

std::string pluriel(std::size_t n, std::string_view singulier,
                    std::string_view plurielTexte) {
  return std::to_string(n) + " " +
         std::string(n == 1 ? singulier : plurielTexte);
}

std::size_t elementsDe(const json &objet, std::string_view cle) {
  const auto it = objet.find(cle);
  return it != objet.end() && it->is_array() ? it->size() : 0;
}

// A write cut by the end of the process (a kill, a power cut) leaves its
// temporary file beside the state file; nothing will ever rename it.
void retirerTemporairesOrphelins(const std::filesystem::path &fichier) {
  const std::string prefixe = "." + fichier.filename().string() + ".";
  std::error_code code;
  std::filesystem::directory_iterator it(fichier.parent_path(), code);
  for (; !code && it != std::filesystem::directory_iterator();
       it.increment(code)) {
    const std::string nom = it->path().filename().string();
    if (nom.starts_with(prefixe) && nom.ends_with(".tmp")) {
      std::error_code ignoree;
      std::filesystem::remove(it->path(), ignoree);
    }
  }
}

} // namespace

void ServiceLan::noterAvarieVerrouille(const std::filesystem::path &fichier,
                                       const std::string &message,
                                       const std::filesystem::path &misDeCote) {
  // Said where the owner looks (the server status, shown by the page) and
  // in the host's log.
  std::cerr << "KALVOR partage Wi-Fi : " << message << std::endl;
  etat_.avaries.push_back(
      json{{"detectee_le", horodatageIso(maintenant())},
           {"fichier", fichier.filename().string()},
           {"message", message},
           {"mis_de_cote", misDeCote.empty() ? std::string()
                                             : misDeCote.filename().string()}});
}

// A folder where one of the two files belongs: renamed aside so that the
// state is written again, or named when even that fails.
bool ServiceLan::ecarterDossierVerrouille(const std::filesystem::path &fichier,
                                          std::string_view role) {
  const auto aCote = cheminMisDeCote(fichier, maintenant());
  std::error_code code;
  std::filesystem::rename(fichier, aCote, code);
  const std::string nom = fichier.filename().string();
  if (code) {
    noterAvarieVerrouille(
        fichier,
        "Un dossier « " + nom + " » occupe la place du " + std::string(role) +
            " du partage Wi-Fi (" + fichier.parent_path().string() +
            ") et n'a pas pu être renommé : renommez-le ou supprimez-le, sans "
            "quoi les sessions et les modifications des collaborateurs ne "
            "peuvent pas être enregistrées.",
        {});
    return false;
  }
  noterAvarieVerrouille(fichier,
                        "Un dossier « " + nom + " » occupait la place du " +
                            std::string(role) +
                            " du partage Wi-Fi : il a été renommé « " +
                            aCote.filename().string() +
                            " » et un nouveau fichier est tenu à sa place.",
                        aCote);
  return true;
}

// A damaged file is copied aside before anything is written over it: the
// copy is the evidence, and what could be kept is written anew.
std::filesystem::path
ServiceLan::copierDeCoteVerrouille(const std::filesystem::path &fichier) {
  const auto aCote = cheminMisDeCote(fichier, maintenant());
  std::error_code code;
  std::filesystem::copy_file(fichier, aCote, code);
  return code ? std::filesystem::path() : aCote;
}

bool ServiceLan::lireFichierEtatVerrouille() {
  const auto chemin = cheminFichierEtatVerrouille();
  // Only the first read may bring the queue back: later starts of the
  // listener find it in memory, and the file then mirrors it.
  const bool restaurerFile = !fichierEtatLu_;
  fichierEtatLu_ = true;
  if (!chemin) {
    return false;
  }
  if (restaurerFile) {
    // Before the first start nothing of ours is being written.
    retirerTemporairesOrphelins(*chemin);
  }
  bool reecrire = false;
  const auto nomMisDeCote = [](const std::filesystem::path &p) {
    return p.empty() ? std::string(" (la copie de côté a échoué)")
                     : " Le fichier endommagé a été mis de côté sous « " +
                           p.filename().string() + " ».";
  };

  std::uint64_t dejaLus = 0;
  const FichierLu etat = lireFichierBrut(*chemin);
  if (etat.issue == FichierLu::Issue::Dossier) {
    reecrire = ecarterDossierVerrouille(*chemin, "fichier d'état") || reecrire;
  } else if (etat.issue == FichierLu::Issue::Illisible) {
    noterAvarieVerrouille(*chemin,
                          "Le fichier d'état du partage Wi-Fi n'a pas pu être "
                          "lu (" +
                              etat.erreur +
                              ") : les sessions et les modifications en "
                              "attente qu'il tenait ne sont pas reprises.",
                          {});
  } else if (etat.issue == FichierLu::Issue::Lu) {
    const LectureEtatFichier lecture = lireEtatTolerant(etat.octets);
    dejaLus =
        lireEtatFichier(etat_, lecture.objet, maintenant(), restaurerFile);
    if (lecture.endommage) {
      const auto aCote = copierDeCoteVerrouille(*chemin);
      noterAvarieVerrouille(
          *chemin,
          "Le fichier d'état du partage Wi-Fi était endommagé (" +
              lecture.raison + ") : " +
              pluriel(elementsDe(lecture.objet, "sessions"), "session reprise",
                      "sessions reprises") +
              ", " +
              pluriel(elementsDe(lecture.objet, "mutations"),
                      "modification en attente reprise",
                      "modifications en attente reprises") +
              " et " +
              pluriel(elementsDe(lecture.objet, "applied_op_uuids"),
                      "identifiant d'opération appliquée repris",
                      "identifiants d'opérations appliquées repris") +
              "." + nomMisDeCote(aCote),
          aCote);
      reecrire = true;
    }
  }

  // Mutations accepted since the file was last rewritten.
  const auto cheminJ = cheminJournal(*chemin);
  const FichierLu journal = lireFichierBrut(cheminJ);
  if (journal.issue == FichierLu::Issue::Dossier) {
    reecrire = ecarterDossierVerrouille(cheminJ, "journal") || reecrire;
  } else if (journal.issue == FichierLu::Issue::Illisible) {
    noterAvarieVerrouille(cheminJ,
                          "Le journal du partage Wi-Fi n'a pas pu être lu (" +
                              journal.erreur +
                              ") : les modifications qu'il tenait ne sont "
                              "pas reprises.",
                          {});
  } else if (journal.issue == FichierLu::Issue::Lu) {
    const LectureJournal lecture =
        lireJournal(etat_, journal.octets, dejaLus, restaurerFile);
    numeroJournal_ = std::max(numeroJournal_, lecture.dernier);
    if (!lecture.endommagees.empty()) {
      const auto aCote = copierDeCoteVerrouille(cheminJ);
      const bool une = lecture.endommagees.size() == 1;
      noterAvarieVerrouille(
          cheminJ,
          "Le journal du partage Wi-Fi était endommagé : " +
              decrireLignes(lecture.endommagees) +
              (une ? " était illisible (coupée ou altérée)"
                   : " étaient illisibles (coupées ou altérées)") +
              " et " + (une ? "a été écartée" : "ont été écartées") + " ; " +
              pluriel(lecture.reprises, "ligne valide a été reprise",
                      "lignes valides ont été reprises") +
              "." + nomMisDeCote(aCote),
          aCote);
      reecrire = true;
    }
  }
  if (reecrire) {
    // What was kept goes into a whole new file, which also empties the
    // journal: the damaged bytes are never read again.
    compacter_ = true;
  }
  return reecrire;
}

std::uint64_t
ServiceLan::demanderEcritureVerrouille(std::optional<Annulation> annulation) {
  ++generationDemandee_;
  if (annulation) {
    nonDurables_.emplace_back(generationDemandee_, std::move(*annulation));
    journalEnAttente_ += ligneJournal(etat_, ++numeroJournal_);
  } else {
    compacter_ = true;
  }
  return generationDemandee_;
}

bool ServiceLan::ecrireEtat(std::uint64_t generation) {
  std::lock_guard verrouFichier(mutexFichier_);
  if (generationEcrite_ >= generation) {
    // A write made while we waited already settled our change.
    for (const auto &[premiere, derniere] : generationsPerdues_) {
      if (generation >= premiere && generation <= derniere) {
        return false;
      }
    }
    return true;
  }
  // Either the whole state (serialised under the lock, so that it is one
  // consistent picture) or only the journal lines made since the last
  // write, which takes the lock for a moment.
  std::string contenu;
  std::optional<std::filesystem::path> chemin;
  std::uint64_t couverte = 0;
  bool complet = false;
  {
    std::lock_guard verrou(mutex_);
    chemin = cheminFichierEtatVerrouille();
    complet = compacter_ ||
              tailleJournal_ + journalEnAttente_.size() > JOURNAL_OCTETS_MAX;
    if (chemin && complet) {
      contenu = contenuEtatFichier(etat_, numeroJournal_);
    } else if (chemin) {
      contenu = std::move(journalEnAttente_);
    }
    journalEnAttente_.clear();
    compacter_ = false;
    couverte = generationDemandee_;
  }
  bool ecrit = true;
  if (chemin) {
    // The file holds live session tokens: the owner alone may read it.
    ecrit = plateforme::creerDossiers(chemin->parent_path(),
                                      plateforme::Visibilite::Privee)
                .ok();
    std::error_code ignoree;
    std::filesystem::permissions(
        chemin->parent_path(), std::filesystem::perms::owner_all,
        std::filesystem::perm_options::replace, ignoree);
    if (complet) {
      ecrit = ecrit && plateforme::ecrireFichierDurable(
                           *chemin, contenu, plateforme::Visibilite::Privee)
                           .ok();
      // The file now holds every line of the journal; if emptying it fails
      // (or a crash undoes it) its lines are recognised by their numbers.
      if (ecrit && plateforme::viderFichier(cheminJournal(*chemin)).ok()) {
        tailleJournal_ = 0;
      }
    } else if (ecrit) {
      const auto ajout = plateforme::ajouterFichierDurable(
          cheminJournal(*chemin), contenu, plateforme::Visibilite::Privee);
      ecrit = ajout.ok();
      if (ecrit) {
        tailleJournal_ = ajout.valeur();
      }
    }
  }
  std::lock_guard verrou(mutex_);
  if (ecrit) {
    while (!nonDurables_.empty() && nonDurables_.front().first <= couverte) {
      nonDurables_.pop_front();
    }
    generationEcrite_ = couverte;
    return true;
  }
  // The previous file is whole but lacks these changes. Every mutation not
  // on disk is taken back, newest first (later ones may sit on top of the
  // ones this write held), and each of their callers answers 503.
  while (!nonDurables_.empty()) {
    annulerMutation(etat_, nonDurables_.back().second);
    oublierEnFileVerrouille(nonDurables_.back().second.op_uuid);
    nonDurables_.pop_back();
  }
  // Their journal lines go too; the next write rewrites the whole file,
  // which also supersedes any line a failed append could not cut off.
  journalEnAttente_.clear();
  compacter_ = true;
  generationsPerdues_.emplace_back(generationEcrite_ + 1, generationDemandee_);
  generationEcrite_ = generationDemandee_;
  return false;
}

Resultat<std::string> ServiceLan::demarrer(std::uint16_t port,
                                           const std::string &snapshotJson) {
  std::uint64_t generationReprise = 0;
  if (auto snapshot = lireJson(snapshotJson)) {
    std::lock_guard verrou(mutex_);
    appliquerSnapshot(etat_, *snapshot);
    if (lireFichierEtatVerrouille()) {
      generationReprise = demanderEcritureVerrouille();
    }
    // The saved queue was laid over the pushed tables as a push lays it,
    // and a saved revision may have overtaken: partial pushes build on the
    // state as it is now.
    etat_.revisionPoussee = etat_.revision;
  }
  if (generationReprise != 0) {
    (void)ecrireEtat(generationReprise);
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
    std::lock_guard verrou(mutex_);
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
  std::lock_guard verrou(mutexEcoute_);
  if (serveur_) {
    serveur_->cesserAccepter();
  }
}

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

Resultat<std::string>
ServiceLan::majSnapshotDelta(const std::string &deltaJson) {
  auto delta = lireSnapshot(deltaJson);
  if (!delta.ok()) {
    return Resultat<std::string>::echec("Envoi partiel JSON invalide : " +
                                        delta.erreur());
  }
  std::lock_guard verrou(mutex_);
  if (auto erreur = appliquerDeltaSnapshot(etat_, delta.valeur())) {
    return Resultat<std::string>::echec("Envoi partiel refusé : " + *erreur +
                                        ".");
  }
  return Resultat<std::string>::succes(
      ecrireJson(json{{"ok", true}, {"revision", etat_.revision}}));
}

std::string ServiceLan::tirerMutations() {
  // Changes still on their way to disk are settled first: one whose write
  // fails is answered 503 and must never reach the principal.
  std::uint64_t generation = 0;
  {
    std::lock_guard verrou(mutex_);
    generation = generationDemandee_;
  }
  (void)ecrireEtat(generation);
  // The entries handed over leave the queue on disk before they leave the
  // host: the state file is written without them. Until it is they are held
  // aside; if it cannot be written (a full disk) they go back to the queue
  // and nothing is handed over, so that a restart never hands the same
  // change over twice.
  json::array_t tirees;
  {
    std::lock_guard verrou(mutex_);
    // Mutations accepted since are the newest entries; they wait for the
    // next pull.
    auto &file = etat_.mutations.get_ref<json::array_t &>();
    const std::size_t durables = file.size() - nonDurables_.size();
    if (durables == 0) {
      return lan::tirerMutations(etat_, maintenant(), 0);
    }
    tirees.assign(std::make_move_iterator(file.begin()),
                  std::make_move_iterator(
                      file.begin() + static_cast<std::ptrdiff_t>(durables)));
    file.erase(file.begin(),
               file.begin() + static_cast<std::ptrdiff_t>(durables));
    generation = demanderEcritureVerrouille();
  }
  const bool ecrit = ecrireEtat(generation);
  std::lock_guard verrou(mutex_);
  auto &file = etat_.mutations.get_ref<json::array_t &>();
  const std::size_t combien = ecrit ? tirees.size() : 0;
  if (ecrit) {
    for (const auto &entree : tirees) {
      oublierEnFileVerrouille(texteDe(entree, "op_uuid"));
    }
  }
  file.insert(file.begin(), std::make_move_iterator(tirees.begin()),
              std::make_move_iterator(tirees.end()));
  return lan::tirerMutations(etat_, maintenant(), combien);
}

void ServiceLan::revoquerSession(const std::string &jeton) {
  std::uint64_t generation = 0;
  {
    std::lock_guard verrou(mutex_);
    revoquerJeton(etat_, jeton);
    generation = demanderEcritureVerrouille();
  }
  (void)ecrireEtat(generation);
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
  if (requete.methode == "GET" && c == "/api/wifi/info") {
    // A mutation's or a snapshot's work may hold the state: the request
    // then waits on a worker, never on the event loop.
    std::unique_lock verrou(mutex_, std::try_to_lock);
    if (!verrou.owns_lock()) {
      return std::nullopt;
    }
    return routeInfo(etat_);
  }
  // The other routes of the table and the methods the files do not answer
  // go to a worker, which follows the same table.
  if ((requete.methode == "GET" &&
       (c == "/api/wifi/salt" || c == "/api/wifi/snapshot")) ||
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
    if (empreintesEgales(texteDe(session, "token"), jeton)) {
      compte = texteDe(session, "compte_id");
    }
  }
  if (compte.empty()) {
    return std::nullopt; // no such session: the route answers 401
  }
  BudgetCompte &budget = budgets_[compte];
  const std::int64_t t = maintenant();
  while (!budget.recus.empty() &&
         budget.recus.front().first <= t - FENETRE_BUDGET_MS) {
    budget.recusFenetre -= budget.recus.front().second;
    budget.recus.pop_front();
  }
  if (budget.recusFenetre + octets > OCTETS_PAR_COMPTE_PAR_HEURE_MAX) {
    const std::int64_t attente =
        budget.recus.empty()
            ? FENETRE_BUDGET_MS
            : budget.recus.front().first + FENETRE_BUDGET_MS - t;
    const std::int64_t minutes = std::max<std::int64_t>(1, attente / 60000);
    return refus(429,
                 "Ce compte a envoyé plus de " +
                     std::to_string(OCTETS_PAR_COMPTE_PAR_HEURE_MAX >> 20) +
                     " Mo de modifications dans l'heure : modification "
                     "non prise en compte, réessayez dans " +
                     std::to_string(minutes) + " min.");
  }
  if (budget.enFile + octets > FILE_OCTETS_PAR_COMPTE_MAX ||
      octetsEnFile_ + octets > FILE_OCTETS_MAX) {
    return refus(429, "Trop de modifications attendent l'appareil maître : "
                      "modification non prise en compte, réessayez dans "
                      "quelques secondes.");
  }
  return std::nullopt;
}

void ServiceLan::compterAccepteeVerrouille(const std::string &compte,
                                           const std::string &op,
                                           std::size_t octets) {
  BudgetCompte &budget = budgets_[compte];
  budget.recus.emplace_back(maintenant(), octets);
  budget.recusFenetre += octets;
  budget.enFile += octets;
  octetsEnFile_ += octets;
  octetsParOp_[op] = {compte, octets};
}

void ServiceLan::oublierEnFileVerrouille(const std::string &op) {
  const auto it = octetsParOp_.find(op);
  if (it == octetsParOp_.end()) {
    return;
  }
  const auto &[compte, octets] = it->second;
  if (const auto b = budgets_.find(compte); b != budgets_.end()) {
    b->second.enFile -= std::min(b->second.enFile, octets);
  }
  octetsEnFile_ -= std::min(octetsEnFile_, octets);
  octetsParOp_.erase(it);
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
      std::string compte;
      // A change already applied is answered as done whatever the budget:
      // it costs nothing more.
      const bool dejaAppliquee =
          etat_.applied_op_uuids.contient(texteDe(corps, "op_uuid"));
      if (auto refusBudget =
              dejaAppliquee
                  ? std::nullopt
                  : verifierBudgetVerrouille(requete.jeton,
                                             requete.corps.size(), compte)) {
        return std::move(*refusBudget);
      }
      issue = routeMutation(etat_, requete.jeton, corps, t);
      if (issue.annulation && !compte.empty()) {
        compterAccepteeVerrouille(compte, issue.annulation->op_uuid,
                                  requete.corps.size());
      }
    }
    if (issue.ecrireEtat) {
      generation = demanderEcritureVerrouille(std::move(issue.annulation));
    }
  }
  // The answer leaves only once the state file holds the change, so an
  // accepted operation survives a crash right after it. A mutation the
  // file could not take has been undone: the phone is told to retry.
  const bool mutation = c == "/api/wifi/mutate";
  if (issue.ecrireEtat && !ecrireEtat(generation) && mutation) {
    return refus(503, "Enregistrement impossible sur l'appareil maître : "
                      "modification non prise en compte, réessayez.");
  }
  if (c == "/api/wifi/snapshot" && issue.reponse.code == 200) {
    // Compressed outside the state's lock: the cached pieces are shared
    // and never change once made.
    issue.reponse.entetesEnPlus += "Vary: Accept-Encoding\r\n";
    if (accepteGzip(requete.encodagesAcceptes)) {
      return gzip_.compresser(issue.reponse);
    }
  }
  return std::move(issue.reponse);
}

} // namespace kalvor::lan
