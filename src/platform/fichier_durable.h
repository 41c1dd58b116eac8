// Writing a whole file so that a crash never leaves a cut one behind.
#pragma once

#include "commun/resultat.h"

#include <cstdint>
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

// Appends `octets` to `cible` and flushes them to disk before returning;
// a missing file is created (for the owner alone with Privee) and its name
// flushed with the folder. On failure the file is cut back to its length
// before the call. Gives the file's new length.
[[nodiscard]] Resultat<std::uint64_t>
ajouterFichierDurable(const std::filesystem::path &cible,
                      std::string_view octets,
                      Visibilite visibilite = Visibilite::Publique);

// Empties `cible` when it exists. Not flushed: a crash may bring the old
// bytes back, so readers must recognise what they already hold.
[[nodiscard]] Resultat<Rien> viderFichier(const std::filesystem::path &cible);

// Creates `dossier` and its missing parents; with Privee the folders made
// here are for the owner alone.
[[nodiscard]] Resultat<Rien>
creerDossiers(const std::filesystem::path &dossier,
              Visibilite visibilite = Visibilite::Publique);

} // namespace kalvor::plateforme
