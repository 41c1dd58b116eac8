// Comparison of secrets (bearer tokens, credential hashes, fingerprints)
// whose time does not depend on where the texts differ.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvor {

[[nodiscard]] inline bool egauxTempsConstant(std::string_view a,
                                             std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  // The volatile read keeps the compiler from turning the loop into an
  // early-exit comparison.
  volatile unsigned char resultat = difference;
  return resultat == 0;
}

} // namespace kalvor
