/*
 * Writes random bytes as hexadecimal text and hands a failed draw back to the caller.
 */
#include "platform/aleatoire.h"

namespace kalvor::plateforme {

Resultat<std::string> hexAleatoire(std::size_t nombreOctets) {
  auto octets = octetsAleatoires(nombreOctets);
  if (!octets.ok()) {
    return octets;
  }
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(nombreOctets * 2);
  // Unsigned, so c >> 4 stays within 0 to 15: byte 0xA7 gives "a7".
  for (unsigned char c : octets.valeur()) {
    hex.push_back(CHIFFRES[c >> 4]);
    hex.push_back(CHIFFRES[c & 0x0f]);
  }
  return Resultat<std::string>::succes(std::move(hex));
}

} // namespace kalvor::plateforme
