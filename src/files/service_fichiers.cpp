#include "files/service_fichiers.h"

#include "commun/chemin_utf8.h"
#include "files/base64.h"
#include "files/noms_fichiers.h"
#include "main/deploiement.h"
#include "platform/dossiers.h"
#include "platform/erreur_systeme.h"
#include "platform/fichier_durable.h"
#include "platform/ouverture.h"
#include "platform/paquet_systeme.h"
#include "platform/processus.h"

#include <algorithm>
#include <iostream>

namespace kalvor::fichiers {

namespace fs = std::filesystem;

namespace {
// An opener that cannot handle the address says so within this time; one
// still running after it has handed the address over.
constexpr std::chrono::milliseconds DELAI_ECHEC_OUVREUR{3000};

// The real path of `chemin` (links resolved) when it lies in `base` or below
// it; empty otherwise. The page never chooses what the opener receives.
fs::path sousLaBase(const fs::path &baseBrute, const std::string &chemin) {
  if (chemin.empty()) {
    return {};
  }
  std::error_code erreur;
  const fs::path base = fs::weakly_canonical(baseBrute, erreur);
  if (erreur) {
    return {};
  }
  const fs::path cible = fs::weakly_canonical(cheminUtf8(chemin), erreur);
  if (erreur) {
    return {};
  }
  const auto [finBase, finCible] =
      std::mismatch(base.begin(), base.end(), cible.begin(), cible.end());
  (void)finCible;
  return finBase == base.end() ? cible : fs::path{};
}

// Without an opener program (Windows) the shell opens the target itself.
Resultat<Rien> ouvrir(const std::string &ouvreur, const std::string &cible) {
  if (ouvreur.empty()) {
    return plateforme::ouvrirAvecProgrammeHabituel(cible);
  }
  return plateforme::lancerEtSurveiller(ouvreur, {cible}, DELAI_ECHEC_OUVREUR);
}
} // namespace

ConfigurationFichiers configurationProduction() {
  ConfigurationFichiers c;
  c.dossierBase = [] { return plateforme::dossierDocuments(); };
  // Replaces the structure's "xdg-open" default. An empty name sends both saved files and links to
  // the system's own opener.
  c.ouvreur = std::string(plateforme::paquetSysteme().ouvreur);
  c.prefixesLiens = {std::string(deploiement::PREFIXE_WHATSAPP),
                     std::string(deploiement::PREFIXE_SITE)};
  return c;
}

Resultat<std::string> ServiceFichiers::enregistrer(
    std::string_view dossierApp, std::string_view nomFichier,
    std::string_view contenuBase64, bool ouvrirApres) const {
  using R = Resultat<std::string>;
  // Folder and file names are cleaned separately, so each stays a single path component: slashes
  // and backslashes become "_", and "a/b.pdf" gives "a_b.pdf".
  const std::string dossier =
      nettoyerNomFichier(dossierApp, DOSSIER_APP_DEFAUT);
  const std::string nom = nettoyerNomFichier(nomFichier, NOM_FICHIER_DEFAUT);
  // Decoding comes before any disk access, so a bad character fails the call without leaving a
  // new, empty folder behind.
  auto octets = decoderBase64(contenuBase64);
  if (!octets.ok()) {
    return R::echec(octets.erreur());
  }
  // An exception from dossierBase is not caught here; when the call comes through the table,
  // executer turns a std::exception into a rejection.
  const fs::path cible = configuration_.dossierBase() / cheminUtf8(dossier);
  std::error_code erreur;
  // A folder that already exists is not an error for this call, so repeated saves pass. The
  // error_code form reports failures without throwing.
  fs::create_directories(cible, erreur);
  if (erreur) {
    return R::echec("Création dossier impossible : " +
                    plateforme::texteErreur(erreur));
  }
  const fs::path fichier = cible / cheminUtf8(nom);
  // An existing folder of that name cannot be replaced by a file.
  if (fs::is_directory(fichier, erreur)) {
    return R::echec("Écriture fichier impossible : un dossier porte déjà ce "
                    "nom.");
  }
  auto ecriture = plateforme::ecrireFichierDurable(fichier, octets.valeur());
  if (!ecriture.ok()) {
    return R::echec("Écriture fichier impossible : " + ecriture.erreur());
  }
  if (ouvrirApres) {
    // The file is saved whatever happens to the viewer.
    if (configuration_.ouvreur.empty()) {
      (void)plateforme::ouvrirAvecProgrammeHabituel(texteUtf8(fichier));
    } else {
      (void)plateforme::lancerDetache(configuration_.ouvreur,
                                      {texteUtf8(fichier)});
    }
  }
  // The path goes back as UTF-8 because the handler puts it in a JSON value, and the JSON library
  // refuses to write out strings in another encoding.
  return R::succes(texteUtf8(fichier));
}

Resultat<Rien> ServiceFichiers::ouvrirUrl(const std::string &url) const {
  bool accepte = false;
  for (const auto &prefixe : configuration_.prefixesLiens) {
    if (url.compare(0, prefixe.size(), prefixe) == 0) {
      accepte = true;
      break;
    }
  }
  if (!accepte) {
    return Resultat<Rien>::echec(std::string(TEXTE_LIEN_REFUSE));
  }
  // The opener's own failure ("no method available") must reach the page,
  // which then offers the text to copy instead of claiming success.
  auto lancement = ouvrir(configuration_.ouvreur, url);
  if (!lancement.ok()) {
    return Resultat<Rien>::echec("Ouverture externe impossible : " +
                                 lancement.erreur());
  }
  return Resultat<Rien>::succes({});
}

Resultat<Rien> ServiceFichiers::ouvrirFichier(const std::string &chemin) const {
  // Only what this service writes: a file below the documents folder, its
  // real path (links resolved) checked, never a path the page makes up.
  std::error_code erreur;
  const fs::path cible = sousLaBase(configuration_.dossierBase(), chemin);
  if (cible.empty() || !fs::is_regular_file(cible, erreur)) {
    return Resultat<Rien>::echec(std::string(TEXTE_FICHIER_HORS_DOCUMENTS));
  }
  auto lancement = ouvrir(configuration_.ouvreur, texteUtf8(cible));
  if (!lancement.ok()) {
    // The opener's own words (often English, several lines) stay in the log.
    std::cerr << "Ouverture de " << texteUtf8(cible)
              << " impossible : " << lancement.erreur() << "\n";
    return Resultat<Rien>::echec(std::string(TEXTE_LECTEUR_ABSENT));
  }
  return Resultat<Rien>::succes({});
}

Resultat<Rien> ServiceFichiers::ouvrirDossier(const std::string &chemin) const {
  std::error_code erreur;
  fs::path dossier = sousLaBase(configuration_.dossierBase(), chemin);
  if (!dossier.empty() && fs::is_regular_file(dossier, erreur)) {
    dossier = dossier.parent_path();
  }
  // Checked again once the file name is gone: the folder itself must still
  // be the documents folder or one below it.
  dossier = sousLaBase(configuration_.dossierBase(), texteUtf8(dossier));
  if (dossier.empty() || !fs::is_directory(dossier, erreur)) {
    return Resultat<Rien>::echec(std::string(TEXTE_DOSSIER_HORS_DOCUMENTS));
  }
  auto lancement = ouvrir(configuration_.ouvreur, texteUtf8(dossier));
  if (!lancement.ok()) {
    std::cerr << "Ouverture du dossier " << texteUtf8(dossier)
              << " impossible : " << lancement.erreur() << "\n";
    return Resultat<Rien>::echec(std::string(TEXTE_EXPLORATEUR_ABSENT));
  }
  return Resultat<Rien>::succes({});
}

void ServiceFichiers::enregistrerCommandes(TableCommandes &table) const {
  table.enregistrer("enregistrer_fichier_local",
                    {{{"dossierApp", TypeArgument::Texte},
                      {"nomFichier", TypeArgument::Texte},
                      {"contenuBase64", TypeArgument::Texte},
                      {"ouvrirApres", TypeArgument::Booleen}},
                     FilExecution::Ui,
                     [this](const nlohmann::json &a) {
                       auto chemin = enregistrer(
                           a["dossierApp"].get<std::string>(),
                           a["nomFichier"].get<std::string>(),
                           a["contenuBase64"].get_ref<const std::string &>(),
                           a["ouvrirApres"].get<bool>());
                       return chemin.ok()
                                  ? ReponseCommande::succes(chemin.valeur())
                                  : ReponseCommande::echec(chemin.erreur());
                     }});
  table.enregistrer("ouvrir_fichier_local",
                    {{{"chemin", TypeArgument::Texte}},
                     FilExecution::Ui,
                     [this](const nlohmann::json &a) {
                       auto r = ouvrirFichier(a["chemin"].get<std::string>());
                       return r.ok() ? ReponseCommande::succes(nullptr)
                                     : ReponseCommande::echec(r.erreur());
                     }});
  table.enregistrer("ouvrir_dossier_local",
                    {{{"chemin", TypeArgument::Texte}},
                     FilExecution::Ui,
                     [this](const nlohmann::json &a) {
                       auto r = ouvrirDossier(a["chemin"].get<std::string>());
                       return r.ok() ? ReponseCommande::succes(nullptr)
                                     : ReponseCommande::echec(r.erreur());
                     }});
  table.enregistrer("ouvrir_url_externe",
                    {{{"url", TypeArgument::Texte}},
                     FilExecution::Ui,
                     [this](const nlohmann::json &a) {
                       auto r = ouvrirUrl(a["url"].get<std::string>());
                       return r.ok() ? ReponseCommande::succes(nullptr)
                                     : ReponseCommande::echec(r.erreur());
                     }});
}

} // namespace kalvor::fichiers
