// Random bytes from the system's cryptographic source (secrets, tokens).
#pragma once

#include "commun/resultat.h"

#include <cstddef>
#include <string>

namespace kalvor::plateforme {

// `nombre` bytes from the kernel's CSPRNG; fails rather than falling back to
// a weaker source.
[[nodiscard]] Resultat<std::string> octetsAleatoires(std::size_t nombre);

// The same bytes as lower-case hexadecimal text (2 characters per byte).
[[nodiscard]] inline Resultat<std::string>
hexAleatoire(std::size_t nombreOctets) {
  auto octets = octetsAleatoires(nombreOctets);
  if (!octets.ok()) {
    return octets;
  }
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(nombreOctets * 2);
  for (unsigned char c : octets.valeur()) {
    hex.push_back(CHIFFRES[c >> 4]);
    hex.push_back(CHIFFRES[c & 0x0f]);
  }
  return Resultat<std::string>::succes(std::move(hex));
}

} // namespace kalvor::plateforme
