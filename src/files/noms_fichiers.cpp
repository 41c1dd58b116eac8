#include "files/noms_fichiers.h"

namespace kalvor::fichiers {

namespace {

bool estGarde(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-' || c == '.';
}

// Length of the UTF-8 sequence starting at `texte[i]`; an invalid byte
// counts as a character of its own.
std::size_t longueurCaractere(std::string_view texte, std::size_t i) {
  auto c = static_cast<unsigned char>(texte[i]);
  std::size_t n = c >= 0xF0 && c <= 0xF4   ? 4
                  : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xC2 && c <= 0xDF ? 2
                                           : 1;
  if (i + n > texte.size()) {
    return 1;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(texte[i + k]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return n;
}

bool estBlanc(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

} // namespace

std::string nettoyerNomFichier(std::string_view texte,
                               std::string_view defaut) {
  std::string nom;
  nom.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size();) {
    auto c = static_cast<unsigned char>(texte[i]);
    if (estGarde(c)) {
      nom.push_back(static_cast<char>(c));
      ++i;
    } else {
      nom.push_back('_');
      i += longueurCaractere(texte, i);
    }
  }
  // Dots and blanks are trimmed together: a name made only of them (". .")
  // names no file of its own on any system.
  std::string_view vue(nom);
  while (!vue.empty() && (estBlanc(vue.front()) || vue.front() == '.')) {
    vue.remove_prefix(1);
  }
  while (!vue.empty() && (estBlanc(vue.back()) || vue.back() == '.')) {
    vue.remove_suffix(1);
  }
  if (vue.empty() || vue.find("..") != std::string_view::npos) {
    return std::string(defaut);
  }
  return std::string(vue);
}

} // namespace kalvor::fichiers
