// The notice window of browser mode and the end-of-session stop, in Wine
// drawn into a virtual X server: the buttons are found by their French
// labels and pressed as a user would.
#include "platform/fenetre_avis.h"
#include "platform/signaux.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cwchar>
#include <thread>

using namespace kalvor::plateforme;

namespace {

HWND attendreFenetre(const wchar_t *classe, const wchar_t *titre) {
  for (int i = 0; i < 200; ++i) {
    // The window is complete once its last button exists.
    HWND h = ::FindWindowW(classe, titre);
    if (h != nullptr &&
        (std::wcscmp(classe, L"KalvorAvisNavigateur") != 0 ||
         ::FindWindowExW(h, nullptr, L"Button", L"Quitter") != nullptr)) {
      return h;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

constexpr wchar_t TITRE[] = L"KALVOR Quorvane";
constexpr char MESSAGE[] = "KALVOR Quorvane est ouvert dans votre navigateur";

// Ends the window's loop and its thread whatever the test's outcome.
class BoucleAvis {
public:
  explicit BoucleAvis(const DescriptionAvis &description)
      : fil_([this, &description] { resultat = executerAvis(description); }) {}
  ~BoucleAvis() { terminer(); }
  void terminer() {
    if (fil_.joinable()) {
      fermerAvis();
      fil_.join();
    }
  }
  void attendre() { fil_.join(); }
  std::atomic<bool> resultat{false};

private:
  std::thread fil_;
};

} // namespace

TEST(FenetreAvis, OuvrirPuisQuitter) {
  std::atomic<int> ouvertures{0};
  std::atomic<int> sorties{0};
  DescriptionAvis description{"KALVOR Quorvane", MESSAGE, [&] { ++ouvertures; },
                              [&] { ++sorties; }};
  BoucleAvis boucle(description);

  HWND fenetre = attendreFenetre(L"KalvorAvisNavigateur", TITRE);
  ASSERT_NE(fenetre, nullptr);
  EXPECT_NE(
      ::FindWindowExW(fenetre, nullptr, L"Static",
                      L"KALVOR Quorvane est ouvert dans votre navigateur"),
      nullptr);
  HWND ouvrir = ::FindWindowExW(fenetre, nullptr, L"Button", L"Ouvrir");
  HWND quitter = ::FindWindowExW(fenetre, nullptr, L"Button", L"Quitter");
  ASSERT_NE(ouvrir, nullptr);
  ASSERT_NE(quitter, nullptr);

  ::SendMessageW(ouvrir, BM_CLICK, 0, 0);
  ::SendMessageW(ouvrir, BM_CLICK, 0, 0);
  EXPECT_EQ(ouvertures.load(), 2);
  EXPECT_EQ(sorties.load(), 0);
  EXPECT_TRUE(::IsWindow(fenetre));

  ::SendMessageW(quitter, BM_CLICK, 0, 0);
  boucle.attendre();
  EXPECT_TRUE(boucle.resultat.load());
  EXPECT_EQ(sorties.load(), 1);
  EXPECT_FALSE(::IsWindow(fenetre));
}

TEST(FenetreAvis, FermeeParLeProgrammeSansQuitter) {
  std::atomic<int> sorties{0};
  DescriptionAvis description{"KALVOR Quorvane", MESSAGE, [] {},
                              [&] { ++sorties; }};
  BoucleAvis boucle(description);
  ASSERT_NE(attendreFenetre(L"KalvorAvisNavigateur", TITRE), nullptr);
  boucle.terminer();
  EXPECT_TRUE(boucle.resultat.load());
  EXPECT_EQ(sorties.load(), 0);
}

std::wstring texteDe(HWND controle) {
  std::wstring texte(512, L'\0');
  texte.resize(
      ::GetWindowTextW(controle, texte.data(), static_cast<int>(texte.size())));
  return texte;
}

std::wstring pressePapiers() {
  std::wstring texte;
  if (::OpenClipboard(nullptr)) {
    if (HANDLE bloc = ::GetClipboardData(CF_UNICODETEXT)) {
      if (const auto *p = static_cast<const wchar_t *>(::GlobalLock(bloc))) {
        texte = p;
        ::GlobalUnlock(bloc);
      }
    }
    ::CloseClipboard();
  }
  return texte;
}

// The link is shown and copied as it is; the window says that quitting
// also cuts the phones off, and says so when no browser could be opened.
TEST(FenetreAvis, LienACopierEtFinDeLAccesDesTelephones) {
  const std::string lien = "http://127.0.0.1:47821/";
  DescriptionAvis description{"KALVOR Quorvane", messageAvis(false), [] {},
                              [] {}, lien};
  BoucleAvis boucle(description);
  HWND fenetre = attendreFenetre(L"KalvorAvisNavigateur", TITRE);
  ASSERT_NE(fenetre, nullptr);
  EXPECT_NE(::FindWindowExW(fenetre, nullptr, L"Static",
                            L"Aucun navigateur n'a pu être ouvert sur cet "
                            L"ordinateur : copiez ce lien dans votre "
                            L"navigateur pour ouvrir KALVOR Quorvane."),
            nullptr);
  EXPECT_NE(::FindWindowExW(fenetre, nullptr, L"Static",
                            L"« Quitter » ferme l'application et coupe aussi "
                            L"l'accès des téléphones de l'équipe."),
            nullptr);
  HWND champ = ::FindWindowExW(fenetre, nullptr, L"Edit", nullptr);
  ASSERT_NE(champ, nullptr);
  EXPECT_EQ(texteDe(champ), L"http://127.0.0.1:47821/");
  HWND copier = ::FindWindowExW(fenetre, nullptr, L"Button", L"Copier le lien");
  ASSERT_NE(copier, nullptr);
  ::SendMessageW(copier, BM_CLICK, 0, 0);
  EXPECT_EQ(pressePapiers(), L"http://127.0.0.1:47821/");
  EXPECT_EQ(texteDe(copier), L"Lien copié");
  boucle.terminer();
  EXPECT_NE(messageAvis(true), messageAvis(false));
}

// The end of the Windows session reaches the hidden window; the host's
// clean stop runs before the handler lets Windows end the process.
TEST(FinDeSession, ArretPropreAvantLaFin) {
  bloquerSignauxArret();
  HWND cachee = attendreFenetre(L"KalvorFinSession", nullptr);
  ASSERT_NE(cachee, nullptr);
  EXPECT_EQ(::SendMessageW(cachee, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF),
            TRUE);

  std::atomic<bool> reponduFin{false};
  const auto debut = std::chrono::steady_clock::now();
  std::thread session([&] {
    ::SendMessageW(cachee, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    reponduFin = true;
  });
  EXPECT_EQ(attendreSignalArret(), SIGTERM);
  // The handler still holds Windows back while the stop runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(reponduFin.load());
  arretTermine();
  session.join();
  EXPECT_TRUE(reponduFin.load());
  EXPECT_LT(std::chrono::steady_clock::now() - debut,
            std::chrono::milliseconds(4000));
}
