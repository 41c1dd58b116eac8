/*
 * Checks SHA-256 and HMAC-SHA-256 against fixed digests, compared as lowercase hex text. A second
 * kind of check needs no stored digest: the same bytes go through the incremental hasher and the
 * one-shot function, which must agree. Outside Windows, the one-shot result for a large buffer is
 * also compared with the system's sha256sum program, through a temporary file.
 */
#include "platform/fichier_durable.h"
#include "platform/processus.h"
#include "update/hmac_sha256.h"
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
  // The lengths matter: 56 bytes plus 9 of padding and length make 65, which spills into a second
  // block, and 1000000 is exactly 15625 blocks, so its padding fills a block alone.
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
    EXPECT_EQ(sha256Hex(c.entree), c.attendu) << c.entree.substr(0, 10);
  }
}

TEST(Sha256, DecoupageIndifferentEtAccordAvecSha256sum) {
  // The fixed seed gives the same bytes on every run, so a failure can be reproduced.
  std::mt19937_64 generateur(20261213);
  // The extra 77 bytes leave a last partial block of 13, since 3 MiB is a multiple of 64.
  std::string donnees(3 * 1024 * 1024 + 77, '\0');
  for (auto &c : donnees) {
    c = static_cast<char>(generateur());
  }
  // Lengths around the block and padding edges, fed in odd pieces.
  for (std::size_t longueur : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    Sha256 morceaux;
    // Pieces of 7 never line up with the first 64-byte boundary: the tenth covers bytes 63 to 69.
    // The last piece is cut short, to 6 bytes for length 55.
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
  // Removed before the assertion below, which leaves the test on failure and would skip the
  // cleanup.
  std::filesystem::remove(fichier);
  ASSERT_TRUE(reference.ok());
  // sha256sum prints the 64 hex digits first, then the file name.
  EXPECT_EQ(reference.valeur().sortie.substr(0, 64), sha256Hex(donnees));
#endif
}

TEST(HmacSha256, VecteursRfc4231) {
  std::string cle4;
  for (int i = 1; i <= 25; ++i) {
    cle4.push_back(static_cast<char>(i));
  }
  struct Cas {
    std::string cle;
    std::string message;
    std::string attendu; // case 5 is published truncated to 128 bits
  };
  const std::vector<Cas> cas = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {cle4, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation",
       "a3b6167473100ee06e0c796c2955552b"},
      {std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than "
       "block-size data. The key needs to be hashed before being used by the "
       "HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (std::size_t i = 0; i < cas.size(); ++i) {
    // Cutting to the expected length compares 32 digits for case 5 and all 64 for the others.
    EXPECT_EQ(hmacSha256Hex(cas[i].cle, cas[i].message)
                  .substr(0, cas[i].attendu.size()),
              cas[i].attendu)
        << "cas " << i + 1;
  }
}

} // namespace
} // namespace kalvor::maj
