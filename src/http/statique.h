// What every server of the page shares about static files: the content
// type by extension, which paths the page routes itself, and reading a file
// under a folder without ever leaving it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::http {

// By extension, compared in ASCII lower case; "application/octet-stream"
// when unknown.
[[nodiscard]] std::string_view typeContenuPour(std::string_view chemin);

// "/" and any path whose last segment has no dot receive the entry page
// (the page's own routes, such as "/rejoindre-equipe").
[[nodiscard]] bool estRouteDePage(std::string_view chemin);

// An absolute URL path that may name a file: no "..", backslash or NUL,
// so that no spelling of a parent folder or a cut path gets through.
[[nodiscard]] bool cheminAdmissible(std::string_view chemin);

// Beyond this a file on disk is not a web interface asset; refusing it
// keeps one request from loading a huge file into memory.
constexpr std::uintmax_t TAILLE_MAX_FICHIER_DISQUE_OCTETS = 64ULL << 20;

// The file at URL path `chemin` under `racine`, after the text check above
// and a check that the resolved path (links followed) stays inside it.
[[nodiscard]] std::optional<std::string>
lireSousRacine(const std::filesystem::path &racine, std::string_view chemin);

} // namespace kalvor::http
