// The host's own SHA-256 (FIPS 180-4), used to prove an installer's
// integrity before it is started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvor::maj {

class Sha256 {
public:
  Sha256();
  void ajouter(const void *donnees, std::size_t taille);
  void ajouter(std::string_view donnees) {
    ajouter(donnees.data(), donnees.size());
  }
  // Ends the computation; the object must not be fed afterwards.
  [[nodiscard]] std::array<std::uint8_t, 32> terminer();

private:
  void compresser(const std::uint8_t *blocs, std::size_t nombre);

  std::array<std::uint32_t, 8> etat_;
  std::array<std::uint8_t, 64> tampon_{};
  std::size_t remplissage_ = 0;
  std::uint64_t longueurOctets_ = 0;
};

// 64 lower-case hex characters.
[[nodiscard]] std::string sha256Hex(std::string_view donnees);
[[nodiscard]] std::string enHex(const std::array<std::uint8_t, 32> &empreinte);

} // namespace kalvor::maj
