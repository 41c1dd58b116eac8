#include "main/fichiers_embarques.h"

#include "main/fichiers_embarques_table.h"

#include <algorithm>
#ifdef KALVOR_EMBARQUES_DEFLATE
#include <zlib.h>
#else
#include <brotli/decode.h>
#endif
#include <map>
#include <mutex>

namespace kalvor::embarques {

namespace {

#ifdef KALVOR_EMBARQUES_DEFLATE
std::optional<std::string> decompresser(const detail::EntreeEmbarquee &e) {
  std::string sortie(e.tailleOriginale, '\0');
  uLongf taille = static_cast<uLongf>(sortie.size());
  if (uncompress(reinterpret_cast<Bytef *>(sortie.data()), &taille,
                 detail::DONNEES + e.debut,
                 static_cast<uLong>(e.tailleCompressee)) != Z_OK ||
      taille != e.tailleOriginale) {
    return std::nullopt;
  }
  return sortie;
}
#else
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
#endif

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
