// The real program's start-up outcomes: no partial start.
#include "platform/processus.h"
#include "platform/socket.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>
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

// The first line that starts with `prefixe` from a child's output, or "".
std::string lignePrefixee(std::FILE *flux, std::string_view prefixe) {
  std::array<char, 1024> ligne{};
  while (std::fgets(ligne.data(), ligne.size(), flux) != nullptr) {
    std::string texte = ligne.data();
    if (texte.starts_with(prefixe)) {
      return texte;
    }
  }
  return {};
}

std::string lireFichier(const std::filesystem::path &chemin) {
  std::ifstream flux(chemin);
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  return contenu.str();
}

TEST(Demarrage, UnSecondLancementReconnaitLePremier) {
  const std::uint16_t port = portLibre();
  ASSERT_NE(port, 0);
  // The user's folders in a temporary place, and an opener that writes down
  // what it was asked to open instead of starting a browser.
  const auto dossier = std::filesystem::temp_directory_path() /
                       ("kalvor-demarrage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dossier / "bin");
  const auto ouvert = dossier / "ouvert.txt";
  {
    std::ofstream ouvreur(dossier / "bin" / "xdg-open");
    ouvreur << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << ouvert.string()
            << "'\n";
  }
  std::filesystem::permissions(dossier / "bin" / "xdg-open",
                               std::filesystem::perms::owner_all);
  const std::string environnement = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
                                    dossier.string() + "' XDG_DATA_HOME='" +
                                    dossier.string() + "/donnees' PATH='" +
                                    dossier.string() + "/bin':\"$PATH\" ";
  const std::string lancement = environnement + "'" + KALVOR_BINAIRE +
                                "' --navigateur --port " + std::to_string(port);
  // The shell says its number, then becomes the program.
  std::FILE *premier = popen(("echo $$; exec " + lancement).c_str(), "r");
  ASSERT_NE(premier, nullptr);
  std::array<char, 512> ligne{};
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), premier), nullptr);
  const pid_t processus = static_cast<pid_t>(std::atol(ligne.data()));
  ASSERT_GT(processus, 0);
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), premier), nullptr);
  const std::string lien = ligne.data();
  ASSERT_EQ(lien.rfind("KALVOR_URL=", 0), 0U) << lien;

  // A second start finds the first through its kept link: the browser is
  // opened on that link (its secret included) and the start ends with 0.
  auto second =
      plateforme::executerEtCapturer("sh", {"-c", lancement + " 2>&1"});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.valeur().codeSortie, 0) << second.valeur().sortie;
  EXPECT_NE(second.valeur().sortie.find("est déjà ouvert en mode navigateur"),
            std::string::npos)
      << second.valeur().sortie;
  EXPECT_EQ(lireFichier(ouvert),
            lien.substr(std::string("KALVOR_URL=").size()));
  ::kill(processus, SIGTERM);
  pclose(premier);
  // A clean stop takes its link away.
  EXPECT_FALSE(std::filesystem::exists(dossier / "donnees" / "KALVOR" /
                                       "com.kalvor.quorvane" /
                                       "instance-navigateur.json"));

  // Another program on the port is named, and the program opens on the
  // next free port, printed in its link.
  auto autre =
      plateforme::lierEcouteurTcp(port, plateforme::Portee::BoucleLocale);
  ASSERT_TRUE(autre.ok());
  std::FILE *troisieme =
      popen(("echo $$; exec " + lancement + " 2>&1").c_str(), "r");
  ASSERT_NE(troisieme, nullptr);
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), troisieme), nullptr);
  const pid_t processusTroisieme = static_cast<pid_t>(std::atol(ligne.data()));
  const std::string avis = lignePrefixee(troisieme, "Port ");
  EXPECT_NE(avis.find("tenu par le programme « demarrage_test »"),
            std::string::npos)
      << avis;
  const std::string lienTroisieme = lignePrefixee(troisieme, "KALVOR_URL=");
  ::kill(processusTroisieme, SIGTERM);
  pclose(troisieme);
  ASSERT_FALSE(lienTroisieme.empty());
  EXPECT_EQ(lienTroisieme.find(":" + std::to_string(port) + "/"),
            std::string::npos)
      << lienTroisieme;
  std::filesystem::remove_all(dossier);
}

} // namespace
} // namespace kalvor
