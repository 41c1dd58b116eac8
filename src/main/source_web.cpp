#include "main/source_web.h"

#include "main/fichiers_embarques.h"
#include "main/politique_securite.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kalvor {

namespace fs = std::filesystem;

bool estRouteDePage(std::string_view chemin) {
  if (chemin.empty() || chemin == "/") {
    return true;
  }
  auto dernier = chemin.substr(chemin.rfind('/') + 1);
  return dernier.find('.') == std::string_view::npos;
}

std::optional<std::string> SourceWeb::lire(std::string_view chemin) const {
  if (chemin.empty() || chemin.front() != '/' ||
      chemin.find("..") != std::string_view::npos ||
      chemin.find('\0') != std::string_view::npos ||
      chemin.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!dossier_) {
    auto contenu = embarques::fichier(chemin);
    return contenu ? std::optional<std::string>(*contenu) : std::nullopt;
  }
  std::error_code erreur;
  fs::path racine = fs::weakly_canonical(*dossier_, erreur);
  if (erreur) {
    return std::nullopt;
  }
  if (racine.filename().empty()) {
    racine = racine.parent_path();
  }
  const fs::path cible =
      fs::weakly_canonical(racine / fs::path(chemin.substr(1)), erreur);
  if (erreur) {
    return std::nullopt;
  }
  // A symbolic link inside the folder must not lead outside of it.
  auto [finRacine, finCible] =
      std::mismatch(racine.begin(), racine.end(), cible.begin(), cible.end());
  if (finRacine != racine.end() || !fs::is_regular_file(cible, erreur)) {
    return std::nullopt;
  }
  std::ifstream flux(cible, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  return contenu.str();
}

std::optional<std::string>
SourceWeb::pageEntree(std::string_view scriptPont) const {
  auto page = lire("/index.html");
  if (!page) {
    return std::nullopt;
  }
  std::string avecPolitique = avecPolitiqueSecurite(*page);
  auto politique = avecPolitique.find("Content-Security-Policy");
  auto fin = politique == std::string::npos
                 ? std::string::npos
                 : avecPolitique.find('>', politique);
  if (fin == std::string::npos) {
    return insererDebutEntete(avecPolitique, scriptPont);
  }
  avecPolitique.insert(fin + 1, scriptPont);
  return avecPolitique;
}

} // namespace kalvor
