// Trimming and case folding of protocol text (header names, tokens, hex
// digests, JSON members): ASCII only, so that a byte of a UTF-8 sequence
// is never taken for a letter or a blank.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// Every ASCII white space: what a person or a program may leave around a
// value.
inline constexpr std::string_view BLANCS_ASCII = " \t\n\r\f\v";
// HTTP's optional white space around header values: nothing else is blank
// there (a CR or LF inside a header is a framing fault, not padding).
inline constexpr std::string_view BLANCS_HTTP = " \t";

[[nodiscard]] inline std::string_view
rogner(std::string_view texte, std::string_view blancs = BLANCS_ASCII) {
  const std::size_t debut = texte.find_first_not_of(blancs);
  if (debut == std::string_view::npos) {
    return {};
  }
  return texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1);
}

[[nodiscard]] inline std::string minusculesAscii(std::string_view texte) {
  std::string sortie(texte);
  for (char &c : sortie) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return sortie;
}

} // namespace kalvor
