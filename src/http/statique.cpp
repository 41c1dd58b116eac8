/*
 * Maps URL paths to content types, page routes and file contents, keeping no state between calls.
 * The first three functions work on the text of the path alone. lireSousRacine puts the path
 * through cheminAdmissible, then resolves root and target on disk and compares them, so both
 * checks pass before a byte is read. Each refusal gives the same nullopt.
 */
#include "http/statique.h"

#include "commun/texte_ascii.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kalvor::http {

namespace fs = std::filesystem;

std::string_view typeContenuPour(std::string_view chemin) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole string is the name.
  const std::string_view nom = chemin.substr(chemin.rfind('/') + 1);
  const std::size_t point = nom.rfind('.');
  if (point == std::string_view::npos) {
    return "application/octet-stream";
  }
  const std::string extension = minusculesAscii(nom.substr(point + 1));
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Type, 11> TYPES = {{
      {"html", "text/html; charset=utf-8"},
      {"js", "application/javascript; charset=utf-8"},
      {"mjs", "application/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"json", "application/json; charset=utf-8"},
      {"woff2", "font/woff2"},
      {"ico", "image/x-icon"},
  }};
  for (const auto &t : TYPES) {
    if (t.extension == extension) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

bool estRouteDePage(std::string_view chemin) {
  if (chemin.empty() || chemin == "/") {
    return true;
  }
  // "/v1.2/equipe" is a page route, since only "equipe" is searched.
  return chemin.substr(chemin.rfind('/') + 1).find('.') ==
         std::string_view::npos;
}

bool cheminAdmissible(std::string_view chemin) {
  return !chemin.empty() && chemin.front() == '/' &&
         chemin.find("..") == std::string_view::npos &&
         chemin.find('\\') == std::string_view::npos &&
         chemin.find('\0') == std::string_view::npos;
}

std::optional<std::string> lireSousRacine(const fs::path &racine,
                                          std::string_view chemin) {
  if (!cheminAdmissible(chemin)) {
    return std::nullopt;
  }
  std::error_code erreur;
  const fs::path base = fs::canonical(racine, erreur);
  if (erreur) {
    return std::nullopt;
  }
  // The leading slash is dropped because an absolute right operand would replace base. A target
  // that does not exist fails here.
  const fs::path cible =
      fs::canonical(base / fs::path(chemin.substr(1)), erreur);
  if (erreur) {
    return std::nullopt;
  }
  // A symbolic link inside the folder must not lead outside of it.
  const auto [finBase, finCible] =
      std::mismatch(base.begin(), base.end(), cible.begin(), cible.end());
  // Paths are compared by whole components: under "/srv/web", "/srv/web2/a.js" is refused although
  // its text begins the same way.
  if (finBase != base.end() || !fs::is_regular_file(cible, erreur) ||
      fs::file_size(cible, erreur) > TAILLE_MAX_FICHIER_DISQUE_OCTETS ||
      erreur) {
    return std::nullopt;
  }
  std::ifstream flux(cible, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(flux),
                     std::istreambuf_iterator<char>());
}

} // namespace kalvor::http
