// Starts the real window under a virtual display twice: the page keeps a
// value in IndexedDB across the restart and reaches the host's commands.
#include "platform/processus.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace kalvor {
namespace {

namespace fs = std::filesystem;

// The same folder serves as HOME and XDG_DATA_HOME, so two calls share stored data only when given
// the same path. A launch that fails comes back as plain text, which makes the caller's search
// miss and prints the reason. The exit code is not looked at.
std::string lancer(const fs::path &donnees,
                   const char *page = KALVOR_PAGE_FUMEE) {
  auto r = plateforme::executerEtCapturer(
      "env",
      {"-u", "WAYLAND_DISPLAY", "XDG_DATA_HOME=" + donnees.string(),
       "HOME=" + donnees.string(),
       // The web engine's own sandbox cannot start as root in a container.
       "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", "xvfb-run", "-a",
       KALVOR_BINAIRE, "--essai-fumee", page});
  if (!r.ok()) {
    return "lancement impossible : " + r.erreur();
  }
  return r.valeur().sortie + r.valeur().erreurs;
}

TEST(FenetreFumee, StockagePersistantEtPont) {
  if (!plateforme::executerEtCapturer("xvfb-run", {"--help"}).ok()) {
    GTEST_SKIP() << "xvfb-run absent";
  }
  const fs::path donnees =
      fs::temp_directory_path() /
      ("kalvor-fumee-" + std::to_string(std::random_device{}()));
  fs::create_directories(donnees);
  // Part of the searched marker, so it must match the text the page reports letter for letter.
  const std::string refus =
      "refus:Seule l'ouverture volontaire des liens WhatsApp et du site "
      "officiel KALVOR est autorisée.";
  // The folder is new, so the page must report "absent". The next run must find "persiste-42"
  // there, hence no cleaning between the two.
  auto premier = lancer(donnees);
  EXPECT_NE(premier.find("KALVOR_ESSAI:ok|absent|" + refus + "|true"),
            std::string::npos)
      << premier;
  auto second = lancer(donnees);
  EXPECT_NE(second.find("KALVOR_ESSAI:ok|persiste-42|" + refus + "|true"),
            std::string::npos)
      << second;
  EXPECT_TRUE(fs::exists(donnees / "KALVOR" / "com.kalvor.quorvane"));
  fs::remove_all(donnees);
}

TEST(FenetreFumee, LePontResoutEtRejetteParLeCanalDeLaFenetre) {
  if (!plateforme::executerEtCapturer("xvfb-run", {"--help"}).ok()) {
    GTEST_SKIP() << "xvfb-run absent";
  }
  const fs::path donnees =
      fs::temp_directory_path() /
      ("kalvor-pont-" + std::to_string(std::random_device{}()));
  fs::create_directories(donnees);
  const auto sortie = lancer(donnees, KALVOR_PAGE_PONT);
  // One marker covers both ends of the bridge: a command that resolves to a boolean, and an
  // unknown one rejected with its name in the message.
  EXPECT_NE(sortie.find("KALVOR_ESSAI:etat:boolean|absente:Commande inconnue "
                        ": commande_absente."),
            std::string::npos)
      << sortie;
  fs::remove_all(donnees);
}

} // namespace
} // namespace kalvor
