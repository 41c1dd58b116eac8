#include "platform/processus.h"

#include <gtest/gtest.h>

namespace kalvor::plateforme {
namespace {

TEST(Processus, CaptureSortiesEtCode) {
  auto r = executerEtCapturer(
      "sh", {"-c", "printf 'sortie\\n'; printf 'erreur' >&2; exit 3"});
  ASSERT_TRUE(r.ok()) << r.erreur();
  EXPECT_EQ(r.valeur().codeSortie, 3);
  EXPECT_EQ(r.valeur().sortie, "sortie\n");
  EXPECT_EQ(r.valeur().erreurs, "erreur");
}

TEST(Processus, EntreeStandardFermee) {
  // A child that reads its input must see the end at once, not hang.
  auto r = executerEtCapturer("cat", {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valeur().codeSortie, 0);
  EXPECT_EQ(r.valeur().sortie, "");
}

TEST(Processus, ProgrammeAbsentEstUnEchec) {
  auto capture = executerEtCapturer("kalvor-programme-absent", {});
  EXPECT_FALSE(capture.ok());
  EXPECT_FALSE(capture.erreur().empty());
  auto detache = lancerDetache("kalvor-programme-absent", {"x"});
  EXPECT_FALSE(detache.ok());
}

} // namespace
} // namespace kalvor::plateforme
