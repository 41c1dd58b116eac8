// The real program's start-up outcomes: no partial start.
#include "platform/processus.h"
#include "platform/socket.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace kalvor {
namespace {

TEST(Demarrage, ContexteImpossibleEtOptionsInvalides) {
  struct Cas {
    std::vector<std::string> arguments;
    int code;
  };
  // The codes tell the causes apart: 101 when the context fails, 2 when the command line is
  // refused. "abc" is no number, and 70000 is one but exceeds 65535, the highest TCP port.
  for (const auto &cas : std::vector<Cas>{
           // No entry page in the chosen web folder: the context fails.
           {{"-u", "DISPLAY", "KALVOR_DOSSIER_WEB=/kalvor-dossier-absent",
             KALVOR_BINAIRE, "--navigateur", "--port", "1"},
            101},
           {{KALVOR_BINAIRE, "--port", "abc"}, 2},
           {{KALVOR_BINAIRE, "--port", "70000"}, 2},
           {{KALVOR_BINAIRE, "--inconnue"}, 2},
       }) {
    // Going through env lets the first case unset DISPLAY and set a variable; the others give env
    // just the program and its options.
    auto r = plateforme::executerEtCapturer("env", cas.arguments);
    ASSERT_TRUE(r.ok()) << r.erreur();
    EXPECT_EQ(r.valeur().codeSortie, cas.code) << cas.arguments.back();
    EXPECT_EQ(r.valeur().sortie.find("KALVOR_URL="), std::string::npos);
  }
}

// Port 0 lets the system choose, and the number is read back while the listener is held. A failed
// bind gives 0, which the caller must check.
std::uint16_t portLibre() {
  auto e = plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale);
  return e.ok() ? plateforme::portLocal(e.valeur()).valeur() : 0;
}

TEST(Demarrage, UnSecondLancementReconnaitLePremier) {
  const std::uint16_t port = portLibre();
  ASSERT_NE(port, 0);
  const std::string environnement =
      "env -u DISPLAY -u WAYLAND_DISPLAY KALVOR_JETON_IPC=jeton-double ";
  // env replaces itself with the program, so the number printed by the shell is still the right
  // one to signal.
  const std::string lancement = environnement + "'" + KALVOR_BINAIRE +
                                "' --navigateur --port " + std::to_string(port);
  // The shell says its number, then becomes the program.
  std::FILE *premier = popen(("echo $$; exec " + lancement).c_str(), "r");
  ASSERT_NE(premier, nullptr);
  std::array<char, 512> ligne{};
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), premier), nullptr);
  const pid_t processus = static_cast<pid_t>(std::atol(ligne.data()));
  ASSERT_GT(processus, 0);
  // Blocks until the program prints its link, so the second start cannot come before the first has
  // announced itself.
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), premier), nullptr);
  // fgets keeps the line feed, so the search in the second start's output matches the whole line.
  const std::string lien = ligne.data();
  ASSERT_EQ(lien.rfind("KALVOR_URL=", 0), 0U) << lien;

  // The same program and secret: the link again, and where it runs.
  auto second =
      plateforme::executerEtCapturer("sh", {"-c", lancement + " 2>&1"});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.valeur().codeSortie, 0) << second.valeur().sortie;
  EXPECT_NE(second.valeur().sortie.find(lien), std::string::npos)
      << second.valeur().sortie;
  EXPECT_NE(second.valeur().sortie.find("est déjà ouvert en mode navigateur"),
            std::string::npos);
  ::kill(processus, SIGTERM);
  // Waits for the first program to end, so that its port can be bound again below.
  pclose(premier);

  // Another program on the port is named.
  auto autre =
      plateforme::lierEcouteurTcp(port, plateforme::Portee::BoucleLocale);
  ASSERT_TRUE(autre.ok());
  auto troisieme =
      plateforme::executerEtCapturer("sh", {"-c", lancement + " 2>&1"});
  ASSERT_TRUE(troisieme.ok());
  EXPECT_EQ(troisieme.valeur().codeSortie, 1);
  // The expected name is this test's own executable, since this process holds the listener.
  EXPECT_NE(troisieme.valeur().sortie.find("tenu par le programme « "
                                           "demarrage_test »"),
            std::string::npos)
      << troisieme.valeur().sortie;
}

} // namespace
} // namespace kalvor
