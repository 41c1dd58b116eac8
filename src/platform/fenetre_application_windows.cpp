/*
 * Tries two kinds of window in turn on the calling thread and lets other threads reach the live
 * one through a single mutex-guarded state. The WebView2 attempt publishes its view there before
 * running its loop, the Edge attempt its process id before waiting on that process, and each
 * withdraws its entry once it is done. Closing and bringing forward read that state: a view gets a
 * call queued to its own thread, an Edge process has its top-level windows enumerated. A close
 * request is remembered and not cleared, so one made before a window exists still counts.
 */
#include "platform/fenetre_application_windows.h"

#include "commun/application.h"
#include "commun/verrous.h"
#include "platform/dossiers.h"
#include "platform/processus_windows.h"
#include "platform/texte_windows.h"

#include <filesystem>
#include <iostream>
#include <vector>

namespace kalvor::plateforme::windows {

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t *NOM_BIBLIOTHEQUE = L"libwebview.dll";
constexpr const wchar_t *CLE_EDGE =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
// The program's data folder: its web storage lives there, out of any
// browser profile of the user's.
constexpr const char *IDENTIFIANT = application::IDENTIFIANT.data();
constexpr int LARGEUR_PX = 1200;
constexpr int HAUTEUR_PX = 800;
constexpr int LARGEUR_MIN_PX = 360;
constexpr int HAUTEUR_MIN_PX = 560;
// webview_set_size's hints.
constexpr int INDICE_TAILLE = 0;
constexpr int INDICE_MINIMUM = 1;
// An Edge that ends this fast never showed a window (or handed the link to
// another Edge of the same profile): the next rung takes over.
constexpr DWORD DELAI_ARRET_IMMEDIAT_EDGE_MS = 3000;
// How long Edge gets to close its window when the program stops.
constexpr DWORD DELAI_FERMETURE_EDGE_MS = 5000;

// The C interface of the webview library, as libwebview.dll exports it.
using Vue = void *;
using Distribue = void (*)(Vue, void *);
// Filled by name at run time, so the program can start without the DLL. The signatures must match
// the library's C functions exactly: the cast in `resoudre` checks nothing.
struct Interface {
  Vue (*creer)(int, void *);
  int (*detruire)(Vue);
  int (*executer)(Vue);
  int (*terminer)(Vue);
  int (*distribuer)(Vue, Distribue, void *);
  void *(*fenetre)(Vue);
  int (*titre)(Vue, const char *);
  int (*taille)(Vue, int, int, int);
  int (*naviguer)(Vue, const char *);
};

// What the thread running the window shares with those that close it or bring it forward. A null
// `vue` and a zero `processusEdge` mean there is no window to act on.
struct Etat {
  Mutex mutex;
  const Interface *interface GUARDED_BY(mutex) = nullptr;
  Vue vue GUARDED_BY(mutex) = nullptr;
  DWORD processusEdge GUARDED_BY(mutex) = 0;
  bool fermetureDemandee GUARDED_BY(mutex) = false;
  // Manual-reset and not reset here: once set, it ends both waits in `fenetreEdge`, even when the
  // stop came before they began.
  Poignee arret{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Lives as long as the process: `fermerFenetreApplication` may run on a
// stop signal's thread up to the end.
Etat &etat() {
  static auto *e = new Etat;
  return *e;
}

void journal(const std::string &texte) { std::cerr << texte << std::endl; }

fs::path dossierProgramme() {
  std::wstring chemin(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut, so the buffer doubles (260, then
    // 520) until the result is smaller. The program's folder is empty when the call fails.
    const DWORD n = ::GetModuleFileNameW(nullptr, chemin.data(),
                                         static_cast<DWORD>(chemin.size()));
    if (n == 0) {
      return {};
    }
    if (n < chemin.size()) {
      chemin.resize(n);
      return fs::path(chemin).parent_path();
    }
    chemin.resize(chemin.size() * 2);
  }
}

// Only builds the path, for "edge" the local data folder followed by KALVOR, the identifier and
// edge; the callers create it.
fs::path dossierDonnees(const char *sousDossier) {
  return dossierDonneesApplications() / "KALVOR" / IDENTIFIANT / sousDossier;
}

// `F` is deduced from the field being filled, so each pointer takes the type declared in
// `Interface`.
template <typename F> bool resoudre(HMODULE module, const char *nom, F &f) {
  f = reinterpret_cast<F>(
      reinterpret_cast<void *>(::GetProcAddress(module, nom)));
  if (f == nullptr) {
    journal(std::string("Fenêtre WebView2 : libwebview.dll n'a pas la "
                        "fonction ") +
            nom + ".");
  }
  return f != nullptr;
}

void devant(HWND fenetre) {
  // A minimised window has to be restored first: coming to the foreground does not restore it.
  if (::IsIconic(fenetre)) {
    ::ShowWindow(fenetre, SW_RESTORE);
  }
  ::SetForegroundWindow(fenetre);
}

// The first rung. False, with the reason logged, when the window could not
// be made; true once it ran and closed.
bool fenetreWebView2(const std::string &adresse, const std::string &titre) {
  const fs::path bibliotheque = dossierProgramme() / NOM_BIBLIOTHEQUE;
  if (::GetFileAttributesW(bibliotheque.c_str()) == INVALID_FILE_ATTRIBUTES) {
    journal("Fenêtre WebView2 : " + utf8(bibliotheque.wstring()) +
            " est absent.");
    return false;
  }
  // The DLL's own imports (the Visual C++ runtime) are looked for beside
  // it first.
  HMODULE module = ::LoadLibraryExW(bibliotheque.c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    journal("Fenêtre WebView2 : libwebview.dll impossible à charger : " +
            messageSysteme(::GetLastError()) +
            " (le runtime Visual C++ manque-t-il ?).");
    return false;
  }
  // Static because `etat().interface` keeps pointing at it after this function returns, and queued
  // calls receive its address.
  static Interface api{};
  // The chain stops at the first missing function, so only that one is logged.
  if (!resoudre(module, "webview_create", api.creer) ||
      !resoudre(module, "webview_destroy", api.detruire) ||
      !resoudre(module, "webview_run", api.executer) ||
      !resoudre(module, "webview_terminate", api.terminer) ||
      !resoudre(module, "webview_dispatch", api.distribuer) ||
      !resoudre(module, "webview_get_window", api.fenetre) ||
      !resoudre(module, "webview_set_title", api.titre) ||
      !resoudre(module, "webview_set_size", api.taille) ||
      !resoudre(module, "webview_navigate", api.naviguer)) {
    ::FreeLibrary(module);
    return false;
  }
  // WebView2 reads its data folder from the environment before the
  // library's own default (a folder named after the program in the
  // roaming profile).
  const fs::path donnees = dossierDonnees("webview2");
  std::error_code erreur;
  // With an error code this does not throw; a failure here does not stop the attempt.
  fs::create_directories(donnees, erreur);
  ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", donnees.c_str());
  Vue vue = api.creer(0, nullptr);
  if (vue == nullptr) {
    journal("Fenêtre WebView2 : création impossible (le runtime WebView2 "
            "est-il installé ?).");
    ::FreeLibrary(module);
    return false;
  }
  api.titre(vue, titre.c_str());
  api.taille(vue, LARGEUR_PX, HAUTEUR_PX, INDICE_TAILLE);
  // This second call sets only the lower limit for resizing; the opening size stays 1200 by 800.
  api.taille(vue, LARGEUR_MIN_PX, HAUTEUR_MIN_PX, INDICE_MINIMUM);
  if (auto *fenetre = static_cast<HWND>(api.fenetre(vue))) {
    HICON icone = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    ::SendMessageW(fenetre, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icone));
    ::SendMessageW(fenetre, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(icone));
  }
  api.naviguer(vue, adresse.c_str());
  {
    Etat &e = etat();
    Verrou verrou(e.mutex);
    e.interface = &api;
    e.vue = vue;
    // A close request that came before the view was published could only leave its flag. Since
    // both sides hold the mutex, either that request sees the view or this test sees the flag.
    if (e.fermetureDemandee) {
      api.terminer(vue);
    }
  }
  api.executer(vue);
  {
    Etat &e = etat();
    Verrou verrou(e.mutex);
    // Must come before `detruire`: under the mutex, another thread either queues its call on a
    // view that still exists or finds null.
    e.vue = nullptr;
  }
  api.detruire(vue);
  return true;
}

// Goes on through all top-level windows, since the Edge process may own several. Posting does not
// wait for Edge to answer.
BOOL CALLBACK fermerFenetreEdge(HWND fenetre, LPARAM processus) {
  DWORD proprietaire = 0;
  ::GetWindowThreadProcessId(fenetre, &proprietaire);
  if (proprietaire == static_cast<DWORD>(processus)) {
    ::PostMessageW(fenetre, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

// Stops at the first visible window of the process; returning FALSE ends the enumeration.
BOOL CALLBACK amenerFenetreEdge(HWND fenetre, LPARAM processus) {
  DWORD proprietaire = 0;
  ::GetWindowThreadProcessId(fenetre, &proprietaire);
  if (proprietaire == static_cast<DWORD>(processus) &&
      ::IsWindowVisible(fenetre)) {
    devant(fenetre);
    return FALSE;
  }
  return TRUE;
}

// The user's own registration wins over the machine's. An entry whose file no longer exists is
// passed over, and an empty result means no usable Edge.
std::wstring cheminEdge() {
  for (HKEY racine : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    DWORD octets = 0;
    if (::RegGetValueW(racine, CLE_EDGE, nullptr, RRF_RT_REG_SZ, nullptr,
                       nullptr, &octets) != ERROR_SUCCESS ||
        octets == 0) {
      continue;
    }
    // The size is in bytes and counts the terminator: a path of 40 characters gives 82 bytes, so
    // 41 characters here, cut back to 40 below.
    std::wstring chemin(octets / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(racine, CLE_EDGE, nullptr, RRF_RT_REG_SZ, nullptr,
                       chemin.data(), &octets) == ERROR_SUCCESS) {
      chemin.resize(::wcslen(chemin.c_str()));
      if (::GetFileAttributesW(chemin.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return chemin;
      }
    }
  }
  return {};
}

// The second rung: Edge in its app mode, a window of its own on the link,
// with a profile in the program's data folder (the records never land in
// the user's browser profile). The program follows that window's process.
bool fenetreEdge(const std::string &adresse) {
  const std::wstring edge = cheminEdge();
  if (edge.empty()) {
    journal("Fenêtre Edge : msedge.exe introuvable (App Paths).");
    return false;
  }
  const fs::path profil = dossierDonnees("edge");
  std::error_code erreur;
  fs::create_directories(profil, erreur);
  auto ligne = ligneDeCommande(
      edge, {"--app=" + adresse, "--user-data-dir=" + utf8(profil.wstring()),
             "--no-first-run", "--no-default-browser-check",
             "--window-size=" + std::to_string(LARGEUR_PX) + "," +
                 std::to_string(HAUTEUR_PX)});
  if (!ligne.ok()) {
    journal("Fenêtre Edge : " + ligne.erreur() + ".");
    return false;
  }
  // CreateProcessW may write into its command line, so it needs a modifiable buffer.
  std::wstring commande = ligne.valeur();
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof demarrage;
  PROCESS_INFORMATION infos{};
  if (!::CreateProcessW(edge.c_str(), commande.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &demarrage, &infos)) {
    journal("Fenêtre Edge : démarrage impossible : " +
            messageSysteme(::GetLastError()) + ".");
    return false;
  }
  Poignee processus(infos.hProcess);
  Poignee fil(infos.hThread);
  Etat &e = etat();
  {
    Verrou verrou(e.mutex);
    e.processusEdge = infos.dwProcessId;
  }
  // The process comes first: when both handles are signalled, the wait reports the lower index.
  const HANDLE attentes[] = {processus.get(), e.arret.get()};
  DWORD issue = ::WaitForMultipleObjects(2, attentes, FALSE,
                                         DELAI_ARRET_IMMEDIAT_EDGE_MS);
  if (issue == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(processus.get(), &code);
    journal("Fenêtre Edge : arrêtée aussitôt (code " + std::to_string(code) +
            ").");
    Verrou verrou(e.mutex);
    e.processusEdge = 0;
    return false;
  }
  // Still running after 3 seconds, Edge is taken to have shown its window, and the wait goes on
  // without limit.
  if (issue == WAIT_TIMEOUT) {
    issue = ::WaitForMultipleObjects(2, attentes, FALSE, INFINITE);
  }
  if (issue != WAIT_OBJECT_0) {
    // The program stops: Edge closes its window (and writes its profile).
    ::EnumWindows(fermerFenetreEdge, static_cast<LPARAM>(infos.dwProcessId));
    ::WaitForSingleObject(processus.get(), DELAI_FERMETURE_EDGE_MS);
  }
  Verrou verrou(e.mutex);
  e.processusEdge = 0;
  return true;
}

} // namespace

IssueFenetreApplication executerFenetreApplication(const std::string &adresse,
                                                   const std::string &titre) {
  {
    Etat &e = etat();
    Verrou verrou(e.mutex);
    if (e.fermetureDemandee) {
      return IssueFenetreApplication::Fermee;
    }
  }
  // Edge is tried only when the WebView2 attempt returned false; a WebView2 window that ran and
  // closed ends the matter.
  if (fenetreWebView2(adresse, titre) || fenetreEdge(adresse)) {
    return IssueFenetreApplication::Fermee;
  }
  return IssueFenetreApplication::Indisponible;
}

bool fermerFenetreApplication() {
  Etat &e = etat();
  Verrou verrou(e.mutex);
  // Recorded even when no window is open, so that a later `executerFenetreApplication` returns at
  // once.
  e.fermetureDemandee = true;
  ::SetEvent(e.arret.get());
  if (e.vue != nullptr) {
    // The loop must be ended on the view's own thread, so the call is queued there. Holding the
    // mutex keeps the view from being destroyed meanwhile.
    e.interface->distribuer(
        e.vue,
        [](Vue vue, void *api) {
          static_cast<Interface *>(api)->terminer(vue);
        },
        const_cast<Interface *>(e.interface));
    return true;
  }
  // For Edge, the event set above wakes the thread waiting in `fenetreEdge`, which does the
  // closing.
  return e.processusEdge != 0;
}

bool amenerFenetreApplicationDevant() {
  Etat &e = etat();
  Verrou verrou(e.mutex);
  if (e.vue != nullptr) {
    // Queued like the close request, so the window handle is asked for and used on the view's
    // thread.
    e.interface->distribuer(
        e.vue,
        [](Vue vue, void *api) {
          if (auto *f = static_cast<HWND>(
                  static_cast<Interface *>(api)->fenetre(vue))) {
            devant(f);
          }
        },
        const_cast<Interface *>(e.interface));
    return true;
  }
  if (e.processusEdge != 0) {
    ::EnumWindows(amenerFenetreEdge, static_cast<LPARAM>(e.processusEdge));
    return true;
  }
  return false;
}

} // namespace kalvor::plateforme::windows
