/*
 * Checks SHA-256 against fixed digests, against itself when fed in pieces and, outside Windows,
 * against the sha256sum program. The one-call sha256Hex is the yardstick for Sha256, which takes
 * its pieces through ajouter before terminer gives the digest.
 */
#include "platform/fichier_durable.h"
#include "platform/processus.h"
#include "update/sha256.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace kalvor::maj {
namespace {

TEST(Sha256, VecteursPublies) {
  struct Cas {
    std::string entree;
    const char *attendu;
  };
  const std::vector<Cas> cas = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &c : cas) {
    // Ten characters identify the case without printing a million on failure.
    EXPECT_EQ(sha256Hex(c.entree), c.attendu) << c.entree.substr(0, 10);
  }
}

TEST(Sha256, DecoupageIndifferentEtAccordAvecSha256sum) {
  std::mt19937_64 generateur(20261213);
  std::string donnees(3 * 1024 * 1024 + 77, '\0');
  for (auto &c : donnees) {
    c = static_cast<char>(generateur());
  }
  // Lengths around the block and padding edges, fed in odd pieces.
  for (std::size_t longueur : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    Sha256 morceaux;
    // Since 7 does not divide 64, pieces straddle block edges; 55 bytes make seven full pieces and
    // one of 6.
    for (std::size_t i = 0; i < longueur; i += 7) {
      morceaux.ajouter(donnees.data() + i,
                       std::min<std::size_t>(7, longueur - i));
    }
    EXPECT_EQ(enHex(morceaux.terminer()),
              sha256Hex(std::string_view(donnees).substr(0, longueur)))
        << longueur;
  }
#ifndef _WIN32
  // The reference program is there on Linux only.
  const auto fichier = std::filesystem::temp_directory_path() /
                       ("kalvor-sha-" + std::to_string(generateur()) + ".bin");
  ASSERT_TRUE(plateforme::ecrireFichierDurable(fichier, donnees).ok());
  auto reference =
      plateforme::executerEtCapturer("sha256sum", {fichier.string()});
  // Removed before the checks, so a failed one leaves no file behind.
  std::filesystem::remove(fichier);
  ASSERT_TRUE(reference.ok());
  // sha256sum prints 64 hex digits, then the file's name.
  EXPECT_EQ(reference.valeur().sortie.substr(0, 64), sha256Hex(donnees));
#endif
}

} // namespace
} // namespace kalvor::maj
