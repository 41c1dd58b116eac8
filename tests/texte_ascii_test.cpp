#include "commun/texte_ascii.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kalvor {
namespace {

TEST(TexteAscii, RognerSelonLesBlancsDemandes) {
  struct Cas {
    std::string texte;
    std::string_view blancs;
    std::string attendu;
  };
  for (const auto &cas : std::vector<Cas>{
           {"  valeur\t", BLANCS_ASCII, "valeur"},
           {"\r\n\f\v valeur \n", BLANCS_ASCII, "valeur"},
           {" a b ", BLANCS_ASCII, "a b"},
           {" \t\n ", BLANCS_ASCII, ""},
           {"", BLANCS_ASCII, ""},
           // A header value keeps a CR or LF: only OWS is padding there.
           {"\t valeur\r", BLANCS_HTTP, "valeur\r"},
           {"\nvaleur ", BLANCS_HTTP, "\nvaleur"},
           // Bytes of a UTF-8 sequence are never blanks (U+00A0 is C2 A0).
           {"\xC2\xA0mot\xC2\xA0", BLANCS_ASCII, "\xC2\xA0mot\xC2\xA0"},
       }) {
    EXPECT_EQ(rogner(cas.texte, cas.blancs), cas.attendu) << cas.texte;
  }
}

TEST(TexteAscii, MinusculesSeulementPourLesLettresAscii) {
  struct Cas {
    std::string texte;
    std::string attendu;
  };
  for (const auto &cas : std::vector<Cas>{
           {"Content-Type", "content-type"},
           {"ABCXYZ@[`{", "abcxyz@[`{"},
           {"deja bas 09", "deja bas 09"},
           // "É" (C3 89) stays as it is: only ASCII letters fold.
           {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
           {"", ""},
       }) {
    EXPECT_EQ(minusculesAscii(cas.texte), cas.attendu) << cas.texte;
  }
}

} // namespace
} // namespace kalvor
