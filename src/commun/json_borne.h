// The one way the host reads JSON that comes from outside (the page, the
// phones, the state file, a snapshot): the parser and the writer recurse,
// so nesting deeper than this would end the host on its stack.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kalvor {

constexpr std::size_t PROFONDEUR_JSON_MAX = 256;

// Brackets outside strings, counted without building anything.
[[nodiscard]] inline bool profondeurJsonAcceptable(std::string_view texte) {
  std::size_t profondeur = 0;
  bool dansChaine = false;
  bool echappe = false;
  for (const char c : texte) {
    if (dansChaine) {
      if (echappe) {
        echappe = false;
      } else if (c == '\\') {
        echappe = true;
      } else if (c == '"') {
        dansChaine = false;
      }
      continue;
    }
    if (c == '"') {
      dansChaine = true;
    } else if (c == '[' || c == '{') {
      if (++profondeur > PROFONDEUR_JSON_MAX) {
        return false;
      }
    } else if ((c == ']' || c == '}') && profondeur > 0) {
      --profondeur;
    }
  }
  return true;
}

// Nothing on bad syntax or excessive depth.
[[nodiscard]] inline std::optional<nlohmann::json>
lireJson(std::string_view texte) {
  if (!profondeurJsonAcceptable(texte)) {
    return std::nullopt;
  }
  nlohmann::json valeur = nlohmann::json::parse(texte, nullptr, false);
  if (valeur.is_discarded()) {
    return std::nullopt;
  }
  return valeur;
}

} // namespace kalvor
