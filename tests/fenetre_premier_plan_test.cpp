// A second start of the desktop program while the first one's window is
// covered: the second ends at once, and the first window is raised above
// the cover, on the virtual display this test runs under (xvfb-run).
#include "platform/processus.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kalvor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *TITRE = "KALVOR Quorvane";

// Top-level windows, bottom to top (the X server's stacking order).
std::vector<Window> enfantsRacine(Display *affichage) {
  Window racine = 0;
  Window parent = 0;
  Window *enfants = nullptr;
  unsigned nombre = 0;
  std::vector<Window> liste;
  if (XQueryTree(affichage, DefaultRootWindow(affichage), &racine, &parent,
                 &enfants, &nombre) != 0) {
    liste.assign(enfants, enfants + nombre);
    XFree(enfants);
  }
  return liste;
}

// The shown windows titled as the program's.
std::vector<Window> fenetresProgramme(Display *affichage) {
  std::vector<Window> trouvees;
  for (const Window w : enfantsRacine(affichage)) {
    XWindowAttributes attributs{};
    char *nom = nullptr;
    if (XGetWindowAttributes(affichage, w, &attributs) != 0 &&
        attributs.map_state == IsViewable && XFetchName(affichage, w, &nom) &&
        nom != nullptr) {
      if (std::string(nom) == TITRE) {
        trouvees.push_back(w);
      }
      XFree(nom);
    }
  }
  return trouvees;
}

bool auDessus(Display *affichage, Window haut, Window bas) {
  const auto pile = enfantsRacine(affichage);
  const auto h = std::find(pile.begin(), pile.end(), haut);
  const auto b = std::find(pile.begin(), pile.end(), bas);
  return h != pile.end() && b != pile.end() && h > b;
}

template <typename F> bool attendre(std::chrono::seconds delai, F condition) {
  const auto fin = std::chrono::steady_clock::now() + delai;
  while (std::chrono::steady_clock::now() < fin) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

TEST(FenetrePremierPlan, UnSecondLancementAmeneLaPremiereFenetreDevant) {
  Display *affichage = XOpenDisplay(nullptr);
  if (affichage == nullptr) {
    GTEST_SKIP() << "aucun affichage (lancer sous xvfb-run)";
  }
  const fs::path donnees =
      fs::temp_directory_path() /
      ("kalvor-premier-plan-" + std::to_string(std::random_device{}()));
  fs::create_directories(donnees);
  const std::vector<std::string> environnement = {
      "-u", "WAYLAND_DISPLAY", "XDG_DATA_HOME=" + donnees.string(),
      "HOME=" + donnees.string(),
      // The web engine's own sandbox cannot start as root in a container.
      "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"};
  std::string ligne = "echo $$; exec env";
  for (const auto &mot : environnement) {
    ligne += " '" + mot + "'";
  }
  ligne += " '" + std::string(KALVOR_BINAIRE) + "'";
  // The shell says its number, then becomes the program.
  std::FILE *premier = popen(ligne.c_str(), "r");
  ASSERT_NE(premier, nullptr);
  std::array<char, 64> numero{};
  ASSERT_NE(std::fgets(numero.data(), numero.size(), premier), nullptr);
  const pid_t processus = static_cast<pid_t>(std::atol(numero.data()));
  ASSERT_GT(processus, 0);

  ASSERT_TRUE(attendre(90s, [&] {
    return fenetresProgramme(affichage).size() == 1;
  })) << "la première fenêtre ne s'est pas montrée";
  const Window fenetre = fenetresProgramme(affichage).front();

  // Another window covers it.
  const Window couverture = XCreateSimpleWindow(
      affichage, DefaultRootWindow(affichage), 0, 0, 1600, 1200, 0, 0, 0);
  XMapRaised(affichage, couverture);
  XSync(affichage, False);
  ASSERT_TRUE(auDessus(affichage, couverture, fenetre));

  // Bounded: a second start that opened its own window would never end.
  std::vector<std::string> arguments = {"20", "env"};
  arguments.insert(arguments.end(), environnement.begin(), environnement.end());
  arguments.push_back(KALVOR_BINAIRE);
  const auto debut = std::chrono::steady_clock::now();
  auto second = plateforme::executerEtCapturer("timeout", arguments);
  const auto duree = std::chrono::steady_clock::now() - debut;
  ASSERT_TRUE(second.ok()) << second.erreur();
  EXPECT_EQ(second.valeur().codeSortie, 0) << second.valeur().erreurs;
  EXPECT_NE(second.valeur().sortie.find(
                "est déjà ouvert : sa fenêtre passe au premier plan"),
            std::string::npos)
      << second.valeur().sortie << second.valeur().erreurs;
  // It handed over without starting a web engine of its own.
  EXPECT_LT(duree, 10s);

  EXPECT_TRUE(attendre(10s, [&] {
    return auDessus(affichage, fenetre, couverture);
  })) << "la première fenêtre est restée sous la couverture";
  EXPECT_EQ(fenetresProgramme(affichage).size(), 1U);
  EXPECT_EQ(::kill(processus, 0), 0) << "la première instance s'est arrêtée";

  ::kill(processus, SIGTERM);
  pclose(premier);
  XDestroyWindow(affichage, couverture);
  XCloseDisplay(affichage);
  fs::remove_all(donnees);
}

} // namespace
} // namespace kalvor
