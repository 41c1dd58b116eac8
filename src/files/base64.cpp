/*
 * Turns base64 text into raw bytes through a 256-entry table built at compile time, so a character
 * costs one lookup. The decoder gathers six bits per character and emits a byte as soon as eight
 * are waiting.
 */
#include "files/base64.h"

#include <array>
#include <cstdint>

namespace kalvor::fichiers {

namespace {

constexpr std::int8_t IGNORE = -2;
constexpr std::int8_t INVALIDE = -1;

constexpr std::array<std::int8_t, 256> construireTable() {
  std::array<std::int8_t, 256> table{};
  for (auto &v : table) {
    v = INVALIDE;
  }
  const char *alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(alphabet[i])] =
        static_cast<std::int8_t>(i);
  }
  for (char c : {' ', '\t', '\n', '\f', '\r'}) {
    table[static_cast<unsigned char>(c)] = IGNORE;
  }
  return table;
}

constexpr auto TABLE = construireTable();

} // namespace

Resultat<std::string> decoderBase64(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size() / 4 * 3 + 3);
  std::uint32_t accumulateur = 0;
  int bits = 0;
  for (char c : texte) {
    if (c == '=') {
      break;
    }
    // char may be signed; the cast keeps bytes above 127 from becoming negative indexes.
    std::int8_t valeur = TABLE[static_cast<unsigned char>(c)];
    if (valeur == IGNORE) {
      continue;
    }
    if (valeur == INVALIDE) {
      return Resultat<std::string>::echec("Caractère base64 invalide");
    }
    // Bits already emitted are not cleared: they drift out at the top, and the 0xFF mask hides
    // them. "TQ==" gives 19 then 16, so 1232 on 12 bits; shifted right by 4 that is 77, "M".
    accumulateur = (accumulateur << 6) | static_cast<std::uint32_t>(valeur);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      octets.push_back(static_cast<char>((accumulateur >> bits) & 0xFF));
    }
  }
  return Resultat<std::string>::succes(std::move(octets));
}

} // namespace kalvor::fichiers
