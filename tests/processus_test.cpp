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

TEST(Processus, SurveillanceRapporteLEchecDuProgramme) {
  using namespace std::chrono_literals;
  auto echec = lancerEtSurveiller(
      "sh", {"-c", "echo 'no method available' >&2; exit 3"}, 3000ms);
  ASSERT_FALSE(echec.ok());
  EXPECT_NE(echec.erreur().find("code 3"), std::string::npos) << echec.erreur();
  EXPECT_NE(echec.erreur().find("no method available"), std::string::npos);

  EXPECT_TRUE(lancerEtSurveiller("sh", {"-c", "exit 0"}, 3000ms).ok());
  EXPECT_FALSE(lancerEtSurveiller("kalvor-programme-absent", {}, 3000ms).ok());

  // A program still running when the time is up has taken over: success,
  // without waiting for its end.
  const auto debut = std::chrono::steady_clock::now();
  EXPECT_TRUE(lancerEtSurveiller("sleep", {"5"}, 300ms).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 2s);
}

} // namespace
} // namespace kalvor::plateforme
