// Writing a whole file so that a crash never leaves a cut one behind.
#pragma once

#include "commun/resultat.h"

#include <filesystem>
#include <string_view>

namespace kalvor::plateforme {

enum class Visibilite {
  Publique, // the user's own documents, readable as any file they save
  Privee,   // secrets (live session tokens): the owner alone
};

// Writes `octets` to a temporary file beside `cible`, flushes it to disk,
// renames it over `cible` and flushes the folder so that the rename itself
// survives a power cut. On failure the temporary file is removed and
// `cible` is untouched; the error is the system's text.
[[nodiscard]] Resultat<Rien>
ecrireFichierDurable(const std::filesystem::path &cible,
                     std::string_view octets,
                     Visibilite visibilite = Visibilite::Publique);

// Creates `dossier` and its missing parents; with Privee the folders made
// here are for the owner alone.
[[nodiscard]] Resultat<Rien>
creerDossiers(const std::filesystem::path &dossier,
              Visibilite visibilite = Visibilite::Publique);

} // namespace kalvor::plateforme
