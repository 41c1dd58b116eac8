// Layout of the carried files as the build-time generator writes it: one
// blob of compressed streams (Brotli, or zlib in the Windows program), and
// one entry per file.
#pragma once

#include <cstddef>

namespace kalvor::embarques::detail {

struct EntreeEmbarquee {
  const char *chemin; // absolute, as the page asks for it: "/assets/x.js"
  std::size_t debut;  // offset of its stream in the blob
  std::size_t tailleCompressee;
  std::size_t tailleOriginale;
};

extern const EntreeEmbarquee ENTREES[];
extern const std::size_t NOMBRE_ENTREES;
extern const unsigned char *const DONNEES;

} // namespace kalvor::embarques::detail
