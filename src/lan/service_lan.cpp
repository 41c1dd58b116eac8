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
#include <set>
#include <sstream>
#include <system_error>

using nlohmann::json;

namespace kalvor::lan {
namespace {

constexpr std::size_t OCTETS_JETON = 32;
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
      execution_(identifiantExecution()) {
  const auto api = [this](const RequeteHttp &r) { return traiterApi(r); };
  for (const char *chemin :
       {"/api/wifi/info", "/api/wifi/salt", "/api/wifi/snapshot"}) {
    routes_.ajouter("GET", chemin, api);
  }
  for (const char *chemin :
       {"/api/wifi/rejoindre", "/api/wifi/defi", "/api/wifi/login",
        "/api/wifi/logout", "/api/wifi/mutate"}) {
    routes_.ajouter("POST", chemin, api);
  }
  routes_.autre([this](const RequeteHttp &r) {
    if (r.methode == "OPTIONS") {
      return reponseTexte(204, "");
    }
    if (r.methode == "GET" && estCheminCalendrier(r.chemin)) {
      std::lock_guard verrou(mutex_);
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
  // The state file's own count stands even when no journal line follows it.
  numeroJournal_ = std::max(numeroJournal_, dejaLus);
  numeroterFileVerrouille();
  if (reecrire) {
    // What was kept goes into a whole new file, which also empties the
    // journal: the damaged bytes are never read again.
    compacter_ = true;
  }
  return reecrire;
}

void ServiceLan::numeroterFileVerrouille() {
  // Entries saved before they carried a number get one after every number
  // used so far, in queue order; the next whole write keeps it.
  bool numerotees = false;
  for (auto &entree : etat_.mutations) {
    if (entree.is_object() && numeroMutation(entree) == 0) {
      entree[CLE_NUMERO_MUTATION] = ++numeroJournal_;
      numerotees = true;
    }
  }
  compacter_ = compacter_ || numerotees;
}

std::uint64_t
ServiceLan::demanderEcritureVerrouille(std::optional<Annulation> annulation) {
  ++generationDemandee_;
  if (annulation) {
    nonDurables_.emplace_back(generationDemandee_, std::move(*annulation));
    ++numeroJournal_;
    // The entry carries its line's number: the page acknowledges by it,
    // and the number comes back with the entry after a restart.
    if (!etat_.mutations.empty() && etat_.mutations.back().is_object()) {
      etat_.mutations.back()[CLE_NUMERO_MUTATION] = numeroJournal_;
    }
    journalEnAttente_ += ligneJournal(etat_, numeroJournal_);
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
  if (auto lu = lireSnapshot(snapshotJson); lu.ok()) {
    json snapshot = std::move(lu).valeur();
    retirerFichesTropProfondes(snapshot);
    std::lock_guard verrou(mutex_);
    lireTablesModules(etat_, snapshot);
    appliquerSnapshot(etat_, snapshot);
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
  json lu = std::move(snapshot).valeur();
  retirerFichesTropProfondes(lu);
  std::lock_guard verrou(mutex_);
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
  std::lock_guard verrou(mutex_);
  // Mutations accepted since are the newest entries; they wait for the
  // next pull. Nothing leaves the queue here, so nothing is written: a
  // page that never reads this answer finds the same entries next time.
  const std::size_t durables = etat_.mutations.size() - nonDurables_.size();
  if (durables > 0) {
    dernierRemis_ =
        std::max(dernierRemis_, numeroMutation(etat_.mutations[durables - 1]));
  }
  comptesRemis_ =
      etat_.comptesModifies ? std::optional<json>(etat_.comptes) : std::nullopt;
  invitationsRemises_ = etat_.invitationsModifiees
                            ? std::optional<json>(etat_.invitations)
                            : std::nullopt;
  return lan::tirerMutations(etat_, maintenant(), durables);
}

std::string
ServiceLan::acquitterMutations(const std::vector<std::uint64_t> &numeros,
                               bool comptes, bool invitations) {
  IssueAcquittement issue;
  std::uint64_t generation = 0;
  {
    std::lock_guard verrou(mutex_);
    // A list changed again after the pull that handed it out is still to
    // be taken: its flag stays up, and a push cannot overwrite it.
    if (comptes && comptesRemis_ && *comptesRemis_ == etat_.comptes) {
      etat_.comptesModifies = false;
    }
    if (invitations && invitationsRemises_ &&
        *invitationsRemises_ == etat_.invitations) {
      etat_.invitationsModifiees = false;
    }
    std::vector<std::string> avant;
    for (const auto &entree : etat_.mutations) {
      avant.push_back(texteDe(entree, "op_uuid"));
    }
    issue = lan::acquitterMutations(etat_, numeros, dernierRemis_);
    // The byte budgets count what waits for the page: an entry it has
    // acknowledged no longer does.
    std::set<std::string, std::less<>> restants;
    for (const auto &entree : etat_.mutations) {
      restants.insert(texteDe(entree, "op_uuid"));
    }
    for (const auto &op : avant) {
      if (!restants.contains(op)) {
        oublierEnFileVerrouille(op);
      }
    }
    if (issue.retirees > 0) {
      generation = demanderEcritureVerrouille();
    }
  }
  if (!issue.ignores.empty()) {
    // Harmless (a second acknowledgement, or one from before a restart),
    // but a page that keeps sending them has lost track of the queue.
    std::string liste;
    for (const std::uint64_t n : issue.ignores) {
      liste += (liste.empty() ? "" : ", ") + std::to_string(n);
    }
    std::cerr << "Acquittement ignoré pour les numéros " << liste
              << " : jamais remis ou déjà acquittés.\n";
  }
  // If this write fails the entries are gone from memory but still in the
  // file: a restart offers them again, and the page's inbox knows them.
  const bool ecrit = issue.retirees == 0 || ecrireEtat(generation);
  json ignores = json::array();
  for (const std::uint64_t n : issue.ignores) {
    ignores.push_back(n);
  }
  return ecrireJson(json{{"acquittees", issue.retirees},
                         {"durable", ecrit},
                         {"ignores", std::move(ignores)},
                         {"ok", true}});
}

Resultat<std::string> ServiceLan::publierCalendrier(std::string ics) {
  std::optional<std::filesystem::path> fichier;
  {
    std::lock_guard verrou(mutex_);
    if (const auto etat = cheminFichierEtatVerrouille()) {
      fichier = etat->parent_path() / NOM_FICHIER_SECRET_CALENDRIER;
    }
  }
  return calendrier_.publier(std::move(ics), fichier);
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
       (c == "/api/wifi/salt" || c == "/api/wifi/snapshot" ||
        estCheminCalendrier(c))) ||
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
  const std::string refusCorps =
      c == "/api/wifi/mutate" && corps.empty() && !requete.corps.empty()
          ? refusCorpsMutation(requete.corps)
          : std::string();
  std::optional<std::string> jetonNeuf;
  if (c == "/api/wifi/login" || c == "/api/wifi/defi") {
    jetonNeuf = genererJetonSession();
  }
  const std::string &adresse = requete.adresseClient;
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
      issue = routeSnapshot(etat_, requete.jeton, t, requete.validateursConnus,
                            execution_, &empreintes_,
                            demandePartielle(requete.requete));
    } else if (c == "/api/wifi/rejoindre") {
      issue = routeRejoindre(etat_, corps, adresse, t);
    } else if (c == "/api/wifi/defi") {
      issue.reponse =
          routeDefi(etat_, corps, jetonNeuf.value_or(""), adresse, t);
    } else if (c == "/api/wifi/login") {
      issue = routeConnexion(etat_, corps, jetonNeuf.value_or(""), adresse, t);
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
      issue = routeMutation(etat_, requete.jeton, corps, t, refusCorps);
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
