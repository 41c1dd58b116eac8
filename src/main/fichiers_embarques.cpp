/*
 * Looks up carried files by path and decompresses each on first request, keeping the result in
 * memory. A path leads through a read-only map to an index, which selects both the table entry and
 * the slot holding its decompressed bytes. The slot's once flag lets concurrent requests share one
 * decompression, while its atomic flag lets a caller look without waiting. The measuring function
 * bypasses the slots entirely.
 */
#include "main/fichiers_embarques.h"

#include "main/fichiers_embarques_table.h"

#include <algorithm>
#include <atomic>
#ifdef KALVOR_EMBARQUES_DEFLATE
#include <zlib.h>
#else
#include <brotli/decode.h>
#endif
#include <map>
#include <memory>
#include <mutex>

namespace kalvor::embarques {

namespace {

#ifdef KALVOR_EMBARQUES_DEFLATE
std::optional<std::string> decompresser(const detail::EntreeEmbarquee &e) {
  std::string sortie(e.tailleOriginale, '\0');
  uLongf taille = static_cast<uLongf>(sortie.size());
  // The output is allocated at the size recorded in the table, and the stream must fill it
  // exactly; a shorter result is treated as a failure like a decoding error.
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

// Each file is decompressed the first time it is asked for, then kept: a
// session that never makes a PDF never holds the PDF library's files.
struct Case {
  std::once_flag drapeau;
  std::optional<std::string> contenu;
  // Set once `contenu` is final: readers that must not wait look here.
  std::atomic<bool> pret{false};
};

// Path to entry, built once, then only read.
const std::map<std::string_view, std::size_t, std::less<>> &tableChemins() {
  static const auto table = [] {
    std::map<std::string_view, std::size_t, std::less<>> t;
    for (std::size_t i = 0; i < detail::NOMBRE_ENTREES; ++i) {
      if (*detail::ENTREES[i].chemin != '\0') {
        // The keys are views on the table's own strings, so nothing is copied. If a path appears
        // twice, emplace keeps the first entry.
        t.emplace(detail::ENTREES[i].chemin, i);
      }
    }
    return t;
  }();
  return table;
}

Case &caseDe(std::size_t i) {
  // A fixed array, because a once_flag can be neither copied nor moved, and the views handed out
  // need slots that stay put.
  static const std::unique_ptr<Case[]> cases =
      std::make_unique<Case[]>(detail::NOMBRE_ENTREES);
  return cases[i];
}

} // namespace

std::optional<std::string_view> fichier(std::string_view chemin) {
  const auto &table = tableChemins();
  const auto it = table.find(chemin);
  if (it == table.end()) {
    return std::nullopt;
  }
  Case &c = caseDe(it->second);
  // Callers wanting the same file wait here for the first one; other files are not held up. A
  // failed decompression also completes the flag, so it is remembered and not retried.
  std::call_once(c.drapeau, [&c, i = it->second] {
    c.contenu = decompresser(detail::ENTREES[i]);
    c.pret.store(true, std::memory_order_release);
  });
  if (!c.contenu) {
    return std::nullopt;
  }
  return std::string_view(*c.contenu);
}

std::optional<std::string_view>
fichierDejaDecompresse(std::string_view chemin) {
  const auto &table = tableChemins();
  const auto it = table.find(chemin);
  if (it == table.end()) {
    return std::nullopt;
  }
  const Case &c = caseDe(it->second);
  // The acquire load pairs with the release store in fichier, making `contenu` visible once the
  // flag is seen. The flag is also set after a failure, hence the second test.
  if (!c.pret.load(std::memory_order_acquire) || !c.contenu) {
    return std::nullopt;
  }
  return std::string_view(*c.contenu);
}

std::vector<std::string> chemins() {
  std::vector<std::string> liste;
  for (const auto &[chemin, i] : tableChemins()) {
    liste.emplace_back(chemin);
  }
  return liste;
}

std::optional<std::size_t> decompresserToutSansCache() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < detail::NOMBRE_ENTREES; ++i) {
    // Skips the same empty paths as tableChemins, so the total covers the files that chemins
    // lists.
    if (*detail::ENTREES[i].chemin == '\0') {
      continue;
    }
    // Freed at the end of each turn, so only one decompressed file is held at a time.
    auto contenu = decompresser(detail::ENTREES[i]);
    if (!contenu) {
      return std::nullopt;
    }
    total += contenu->size();
  }
  return total;
}

} // namespace kalvor::embarques
