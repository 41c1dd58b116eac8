// Writing a whole file so that a crash never leaves a cut one behind.
#pragma once

#include "main/resultat.h"

#include <filesystem>
#include <string_view>

namespace kalvor::plateforme {

// Writes `octets` to a temporary file beside `cible`, flushes it to disk,
// then renames it over `cible`. On failure the temporary file is removed
// and `cible` is untouched; the error is the system's text.
[[nodiscard]] Resultat<Rien>
ecrireFichierDurable(const std::filesystem::path &cible,
                     std::string_view octets);

} // namespace kalvor::plateforme
