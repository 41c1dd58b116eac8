// The real program's start-up outcomes: no partial start.
#include "platform/processus.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(Demarrage, ContexteImpossibleEtOptionsInvalides) {
  struct Cas {
    std::vector<std::string> arguments;
    int code;
  };
  for (const auto &cas : std::vector<Cas>{
           // No entry page in the chosen web folder: the context fails.
           {{"-u", "DISPLAY", "KALVOR_DOSSIER_WEB=/kalvor-dossier-absent",
             KALVOR_BINAIRE, "--navigateur", "--port", "1"},
            101},
           {{KALVOR_BINAIRE, "--port", "abc"}, 2},
           {{KALVOR_BINAIRE, "--port", "70000"}, 2},
           {{KALVOR_BINAIRE, "--inconnue"}, 2},
       }) {
    auto r = plateforme::executerEtCapturer("env", cas.arguments);
    ASSERT_TRUE(r.ok()) << r.erreur();
    EXPECT_EQ(r.valeur().codeSortie, cas.code) << cas.arguments.back();
    EXPECT_EQ(r.valeur().sortie.find("KALVOR_URL="), std::string::npos);
  }
}

} // namespace
} // namespace kalvor
