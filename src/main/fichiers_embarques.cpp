#include "main/fichiers_embarques.h"

#include "main/fichiers_embarques_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <map>
#include <mutex>

namespace kalvor::embarques {

namespace {

std::optional<std::string> decompresser(const detail::EntreeEmbarquee &e) {
  std::string sortie(e.tailleOriginale, '\0');
  std::size_t taille = sortie.size();
  if (BrotliDecoderDecompress(e.tailleCompressee, detail::DONNEES + e.debut,
                              &taille,
                              reinterpret_cast<uint8_t *>(sortie.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      taille != e.tailleOriginale) {
    return std::nullopt;
  }
  return sortie;
}

// Filled once, then only read: lookups need no lock after the call_once.
const std::map<std::string, std::string, std::less<>> &cache() {
  static std::once_flag drapeau;
  static std::map<std::string, std::string, std::less<>> fichiers;
  std::call_once(drapeau, [] {
    for (std::size_t i = 0; i < detail::NOMBRE_ENTREES; ++i) {
      const auto &e = detail::ENTREES[i];
      if (*e.chemin == '\0') {
        continue;
      }
      if (auto contenu = decompresser(e)) {
        fichiers.emplace(e.chemin, std::move(*contenu));
      }
    }
  });
  return fichiers;
}

char minuscule(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string_view> fichier(std::string_view chemin) {
  const auto &fichiers = cache();
  auto it = fichiers.find(chemin);
  if (it == fichiers.end()) {
    return std::nullopt;
  }
  return std::string_view(it->second);
}

std::vector<std::string> chemins() {
  std::vector<std::string> liste;
  for (const auto &[chemin, contenu] : cache()) {
    liste.push_back(chemin);
  }
  return liste;
}

std::string_view typeContenu(std::string_view chemin) {
  auto dernierSegment = chemin.substr(chemin.rfind('/') + 1);
  auto point = dernierSegment.rfind('.');
  if (point == std::string_view::npos) {
    return "application/octet-stream";
  }
  std::string extension(dernierSegment.substr(point + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 minuscule);
  static const std::map<std::string, std::string_view, std::less<>> TYPES = {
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
  };
  auto it = TYPES.find(extension);
  return it == TYPES.end() ? "application/octet-stream" : it->second;
}

std::optional<std::size_t> decompresserToutSansCache() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < detail::NOMBRE_ENTREES; ++i) {
    if (*detail::ENTREES[i].chemin == '\0') {
      continue;
    }
    auto contenu = decompresser(detail::ENTREES[i]);
    if (!contenu) {
      return std::nullopt;
    }
    total += contenu->size();
  }
  return total;
}

} // namespace kalvor::embarques
