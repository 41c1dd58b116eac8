/*
 * Computes a keyed digest in two chained SHA-256 passes. The key becomes one 64-byte block; that
 * block mixed with a first constant goes ahead of the message, and mixed with a second constant
 * ahead of the first digest.
 */
#include "update/hmac_sha256.h"

#include "update/sha256.h"

namespace kalvor::maj {

namespace {
constexpr std::size_t TAILLE_BLOC_OCTETS = 64;
} // namespace

std::array<std::uint8_t, 32> hmacSha256(std::string_view cle,
                                        std::string_view message) {
  // A key longer than the block is first hashed down (RFC 2104, 2).
  std::array<std::uint8_t, TAILLE_BLOC_OCTETS> bloc{};
  if (cle.size() > TAILLE_BLOC_OCTETS) {
    Sha256 courte;
    courte.ajouter(cle);
    const auto empreinte = courte.terminer();
    std::copy(empreinte.begin(), empreinte.end(), bloc.begin());
  } else {
    // A key of exactly 64 bytes still comes here unhashed; a 20-byte key leaves the 44 zeros that
    // bloc started with.
    std::copy(cle.begin(), cle.end(), bloc.begin());
  }
  std::array<std::uint8_t, TAILLE_BLOC_OCTETS> interieur{};
  std::array<std::uint8_t, TAILLE_BLOC_OCTETS> exterieur{};
  for (std::size_t i = 0; i < TAILLE_BLOC_OCTETS; ++i) {
    interieur[i] = static_cast<std::uint8_t>(bloc[i] ^ 0x36U);
    exterieur[i] = static_cast<std::uint8_t>(bloc[i] ^ 0x5cU);
  }
  Sha256 premier;
  premier.ajouter(interieur.data(), interieur.size());
  premier.ajouter(message);
  const auto milieu = premier.terminer();
  Sha256 second;
  // The mixed key block must go in before the inner digest.
  second.ajouter(exterieur.data(), exterieur.size());
  second.ajouter(milieu.data(), milieu.size());
  return second.terminer();
}

std::string hmacSha256Hex(std::string_view cle, std::string_view message) {
  return enHex(hmacSha256(cle, message));
}

} // namespace kalvor::maj
