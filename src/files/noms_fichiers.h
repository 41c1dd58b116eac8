// The host's one rule for folder and file names taken from the page.
#pragma once

#include <string>
#include <string_view>

namespace kalvor::fichiers {

// Keeps ASCII letters and digits, space, "_", "-" and "."; every other
// character of the UTF-8 text (one code point, whatever its length in
// bytes) becomes one "_"; trims whitespace, then leading and trailing dots;
// an empty result, or one holding "..", gives `defaut`.
[[nodiscard]] std::string nettoyerNomFichier(std::string_view texte,
                                             std::string_view defaut);

} // namespace kalvor::fichiers
