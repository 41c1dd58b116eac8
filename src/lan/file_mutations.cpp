#include "lan/file_mutations.h"

#include "files/noms_fichiers.h"
#include "lan/reprise_etat.h"
#include "lan/texte.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>

using nlohmann::json;

namespace kalvor::lan {

FileMutations::FileMutations(
    EtatServeurLan &etat, Mutex &mutexEtat,
    std::optional<std::filesystem::path> dossierDonnees,
    std::function<std::int64_t()> maintenant, BudgetsComptes &budgets)
    : mutexEtat_(mutexEtat), etat_(etat),
      dossierDonnees_(std::move(dossierDonnees)),
      maintenant_(std::move(maintenant)), budgets_(budgets) {}

std::optional<std::filesystem::path>
FileMutations::cheminFichierEtatVerrouille() const {
  if (!dossierDonnees_) {
    return std::nullopt;
  }
  return *dossierDonnees_ / "KALVOR" /
         fichiers::nettoyerNomFichier(etat_.identifiant_paquet,
                                      "com.kalvor.app") /
         "wifi_state.json";
}

std::filesystem::path FileMutations::cheminEcritureAnticipee(
    const std::filesystem::path &fichierEtat) {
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

void FileMutations::noterAvarieVerrouille(
    const std::filesystem::path &fichier, const std::string &message,
    const std::filesystem::path &misDeCote) {
  // Said where the owner looks (the server status, shown by the page) and
  // in the host's log.
  std::cerr << "KALVOR partage Wi-Fi : " << message << std::endl;
  etat_.avaries.push_back(
      json{{"detectee_le", horodatageIso(maintenant_())},
           {"fichier", fichier.filename().string()},
           {"message", message},
           {"mis_de_cote", misDeCote.empty() ? std::string()
                                             : misDeCote.filename().string()}});
}

// A folder where one of the two files belongs: renamed aside so that the
// state is written again, or named when even that fails.
bool FileMutations::ecarterDossierVerrouille(
    const std::filesystem::path &fichier, std::string_view role) {
  const auto aCote = cheminMisDeCote(fichier, maintenant_());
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
FileMutations::copierDeCoteVerrouille(const std::filesystem::path &fichier) {
  const auto aCote = cheminMisDeCote(fichier, maintenant_());
  std::error_code code;
  std::filesystem::copy_file(fichier, aCote, code);
  return code ? std::filesystem::path() : aCote;
}

bool FileMutations::lireFichiersVerrouille() {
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
        lireEtatFichier(etat_, lecture.objet, maintenant_(), restaurerFile);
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
  const auto cheminJ = cheminEcritureAnticipee(*chemin);
  const FichierLu anticipe = lireFichierBrut(cheminJ);
  if (anticipe.issue == FichierLu::Issue::Dossier) {
    reecrire = ecarterDossierVerrouille(cheminJ, "journal") || reecrire;
  } else if (anticipe.issue == FichierLu::Issue::Illisible) {
    noterAvarieVerrouille(cheminJ,
                          "Le journal du partage Wi-Fi n'a pas pu être lu (" +
                              anticipe.erreur +
                              ") : les modifications qu'il tenait ne sont "
                              "pas reprises.",
                          {});
  } else if (anticipe.issue == FichierLu::Issue::Lu) {
    const LectureEcritureAnticipee lecture =
        lireEcritureAnticipee(etat_, anticipe.octets, dejaLus, restaurerFile);
    numeroLigne_ = std::max(numeroLigne_, lecture.dernier);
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
  // The state file's own count stands even when no write-ahead line follows
  // it.
  numeroLigne_ = std::max(numeroLigne_, dejaLus);
  numeroterFileVerrouille();
  if (reecrire) {
    // What was kept goes into a whole new file, which also empties the
    // write-ahead file: the damaged bytes are never read again.
    compacter_ = true;
  }
  return reecrire;
}

void FileMutations::numeroterFileVerrouille() {
  // Entries saved before they carried a number get one after every number
  // used so far, in queue order; the next whole write keeps it.
  bool numerotees = false;
  for (auto &entree : etat_.mutations) {
    if (entree.is_object() && numeroMutation(entree) == 0) {
      entree[CLE_NUMERO_MUTATION] = ++numeroLigne_;
      numerotees = true;
    }
  }
  compacter_ = compacter_ || numerotees;
}

std::uint64_t FileMutations::demanderEcritureVerrouille(
    std::optional<Annulation> annulation) {
  ++generationDemandee_;
  if (annulation) {
    nonDurables_.emplace_back(generationDemandee_, std::move(*annulation));
    ++numeroLigne_;
    // The entry carries its line's number: the page acknowledges by it,
    // and the number comes back with the entry after a restart.
    if (!etat_.mutations.empty() && etat_.mutations.back().is_object()) {
      etat_.mutations.back()[CLE_NUMERO_MUTATION] = numeroLigne_;
    }
    lignesEnAttente_ += ligneEcritureAnticipee(etat_, numeroLigne_);
  } else {
    compacter_ = true;
  }
  return generationDemandee_;
}

bool FileMutations::ecrire(std::uint64_t generation) {
  Verrou verrouFichier(mutexFichier_);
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
  // consistent picture) or only the write-ahead lines made since the last
  // write, which takes the lock for a moment.
  std::string contenu;
  std::optional<std::filesystem::path> chemin;
  std::uint64_t couverte = 0;
  bool complet = false;
  {
    Verrou verrou(mutexEtat_);
    chemin = cheminFichierEtatVerrouille();
    complet = compacter_ || tailleEcritureAnticipee_ + lignesEnAttente_.size() >
                                ECRITURE_ANTICIPEE_OCTETS_MAX;
    if (chemin && complet) {
      contenu = contenuEtatFichier(etat_, numeroLigne_);
    } else if (chemin) {
      contenu = std::move(lignesEnAttente_);
    }
    lignesEnAttente_.clear();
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
      // The file now holds every write-ahead line; if emptying those fails
      // (or a crash undoes it) its lines are recognised by their numbers.
      if (ecrit &&
          plateforme::viderFichier(cheminEcritureAnticipee(*chemin)).ok()) {
        tailleEcritureAnticipee_ = 0;
      }
    } else if (ecrit) {
      const auto ajout = plateforme::ajouterFichierDurable(
          cheminEcritureAnticipee(*chemin), contenu,
          plateforme::Visibilite::Privee);
      ecrit = ajout.ok();
      if (ecrit) {
        tailleEcritureAnticipee_ = ajout.valeur();
      }
    }
  }
  Verrou verrou(mutexEtat_);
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
    budgets_.oublierEnFile(nonDurables_.back().second.op_uuid);
    nonDurables_.pop_back();
  }
  // Their write-ahead lines go too; the next write rewrites the whole file,
  // which also supersedes any line a failed append could not cut off.
  lignesEnAttente_.clear();
  compacter_ = true;
  generationsPerdues_.emplace_back(generationEcrite_ + 1, generationDemandee_);
  generationEcrite_ = generationDemandee_;
  return false;
}

std::string FileMutations::tirer() {
  // Changes still on their way to disk are settled first: one whose write
  // fails is answered 503 and must never reach the principal.
  std::uint64_t generation = 0;
  {
    Verrou verrou(mutexEtat_);
    generation = generationDemandee_;
  }
  (void)ecrire(generation);
  Verrou verrou(mutexEtat_);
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
  invitationsRemises_ =
      etat_.invitationsModifiees
          ? std::optional<json>(invitationsEnJson(etat_.invitations))
          : std::nullopt;
  return lan::tirerMutations(etat_, maintenant_(), durables);
}

std::string FileMutations::acquitter(const std::vector<std::uint64_t> &numeros,
                                     bool comptes, bool invitations) {
  IssueAcquittement issue;
  std::uint64_t generation = 0;
  {
    Verrou verrou(mutexEtat_);
    // A list changed again after the pull that handed it out is still to
    // be taken: its flag stays up, and a push cannot overwrite it.
    if (comptes && comptesRemis_ && *comptesRemis_ == etat_.comptes) {
      etat_.comptesModifies = false;
    }
    if (invitations && invitationsRemises_ &&
        *invitationsRemises_ == invitationsEnJson(etat_.invitations)) {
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
        budgets_.oublierEnFile(op);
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
  const bool ecrit = issue.retirees == 0 || ecrire(generation);
  json ignores = json::array();
  for (const std::uint64_t n : issue.ignores) {
    ignores.push_back(n);
  }
  return ecrireJson(json{{"acquittees", issue.retirees},
                         {"durable", ecrit},
                         {"ignores", std::move(ignores)},
                         {"ok", true}});
}

} // namespace kalvor::lan
