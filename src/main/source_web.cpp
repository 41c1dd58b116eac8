/*
 * Reads page files from the embedded set or, when dossier_ holds a path, from that folder, and
 * builds the entry page on top of that same read. The path check comes before either source is
 * touched.
 */
#include "main/source_web.h"

#include "http/statique.h"
#include "main/fichiers_embarques.h"
#include "main/politique_securite.h"

namespace kalvor {

std::optional<std::string> SourceWeb::lire(std::string_view chemin) const {
  if (!http::cheminAdmissible(chemin)) {
    return std::nullopt;
  }
  if (!dossier_) {
    auto contenu = embarques::fichier(chemin);
    return contenu ? std::optional<std::string>(*contenu) : std::nullopt;
  }
  return http::lireSousRacine(*dossier_, chemin);
}

std::optional<std::string>
SourceWeb::lireEnMemoire(std::string_view chemin) const {
  // Folder mode gives nothing here, since it would mean a disk read.
  if (dossier_ || !http::cheminAdmissible(chemin)) {
    return std::nullopt;
  }
  auto contenu = embarques::fichierDejaDecompresse(chemin);
  return contenu ? std::optional<std::string>(*contenu) : std::nullopt;
}

std::optional<std::string>
SourceWeb::pageEntree(std::string_view scriptPont) const {
  auto page = lire("/index.html");
  if (!page) {
    return std::nullopt;
  }
  std::string avecPolitique = avecPolitiqueSecurite(*page);
  // The script goes just past the '>' that closes the tag naming the policy, so the browser meets
  // the policy first. If the name or that '>' is not found, insererDebutEntete places the script
  // instead.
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
