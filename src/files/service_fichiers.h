// Saving the page's generated files into the user's documents and opening
// accepted links, as the commands "enregistrer_fichier_local",
// "ouvrir_fichier_local", "ouvrir_dossier_local" and
// "ouvrir_url_externe".
#pragma once

#include "commun/resultat.h"
#include "commun/table_commandes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::fichiers {

inline constexpr std::string_view DOSSIER_APP_DEFAUT = "KALVOR";
inline constexpr std::string_view NOM_FICHIER_DEFAUT = "document-kalvor.pdf";
inline constexpr std::string_view TEXTE_FICHIER_HORS_DOCUMENTS =
    "Seuls les fichiers enregistrés par l'application dans vos documents "
    "peuvent être ouverts.";
inline constexpr std::string_view TEXTE_DOSSIER_HORS_DOCUMENTS =
    "Seuls les dossiers de vos documents où l'application enregistre "
    "peuvent être ouverts.";
inline constexpr std::string_view TEXTE_EXPLORATEUR_ABSENT =
    "Aucun programme de cet ordinateur n'a pu ouvrir ce dossier.";
inline constexpr std::string_view TEXTE_LECTEUR_ABSENT =
    "Aucun programme de cet ordinateur n'a pu ouvrir ce fichier.";
inline constexpr std::string_view TEXTE_LIEN_REFUSE =
    "Seule l'ouverture volontaire des liens WhatsApp et du site officiel "
    "KALVOR est autorisée.";

struct ConfigurationFichiers {
  // Read at each call: the environment decides where documents go.
  std::function<std::filesystem::path()> dossierBase;
  // Opens a file or an address with the user's usual program; always run
  // from an argument vector. Empty: the system's shell opens it
  // (ShellExecuteW on Windows).
  std::string ouvreur = "xdg-open";
  std::vector<std::string> prefixesLiens;
};

// The production settings: documents folder, the system's opener, the
// deployment's WhatsApp and site prefixes.
[[nodiscard]] ConfigurationFichiers configurationProduction();

class ServiceFichiers {
public:
  explicit ServiceFichiers(ConfigurationFichiers configuration)
      : configuration_(std::move(configuration)) {}

  // Full path of the written file.
  [[nodiscard]] Resultat<std::string>
  enregistrer(std::string_view dossierApp, std::string_view nomFichier,
              std::string_view contenuBase64, bool ouvrirApres) const;

  [[nodiscard]] Resultat<Rien> ouvrirUrl(const std::string &url) const;

  // Opens a file saved under the documents folder with the user's usual
  // program; the opener's own failure is said, in French.
  [[nodiscard]] Resultat<Rien> ouvrirFichier(const std::string &chemin) const;
  // Opens in the file manager the folder of a saved file (or a folder), the
  // documents folder or one below it, under the same rule as ouvrirFichier.
  [[nodiscard]] Resultat<Rien> ouvrirDossier(const std::string &chemin) const;

  // Registers the commands (UI thread). The service must outlive `table`.
  void enregistrerCommandes(TableCommandes &table) const;

private:
  ConfigurationFichiers configuration_;
};

} // namespace kalvor::fichiers
