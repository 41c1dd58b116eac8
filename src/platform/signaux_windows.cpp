#include "platform/signaux.h"

#include "platform/fil.h"
#include "platform/texte_windows.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kalvor::plateforme {

namespace {

// What the handlers need, created once and never destroyed: a handler can
// run on a system thread up to the process's last instant.
struct EtatArret {
  HANDLE demande = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE termine = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> signal{0};
};

EtatArret &etat() {
  static auto *e = new EtatArret;
  return *e;
}

// The hidden window's class: `fermerProgrammesOuverts` finds the running
// copies by it.
constexpr const wchar_t *CLASSE_FIN_SESSION = L"KalvorFinSession";

// WaitForMultipleObjects takes at most this many handles.
constexpr std::size_t ATTENTES_MAX = MAXIMUM_WAIT_OBJECTS;

// Windows waits about 5 seconds for a console handler and a little more
// for a session-end answer before ending the process anyway.
constexpr DWORD ATTENTE_FIN_MS = 4500;

void demanderArret(int signal) {
  int attendu = 0;
  etat().signal.compare_exchange_strong(attendu, signal);
  ::SetEvent(etat().demande);
}

BOOL WINAPI gestionnaireConsole(DWORD evenement) {
  switch (evenement) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    demanderArret(SIGINT);
    return TRUE;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    // Returning ends the process: the clean stop runs first.
    demanderArret(SIGTERM);
    ::WaitForSingleObject(etat().termine, ATTENTE_FIN_MS);
    return TRUE;
  default:
    return FALSE;
  }
}

LRESULT CALLBACK procedureFinSession(HWND fenetre, UINT message, WPARAM w,
                                     LPARAM l) {
  switch (message) {
  case WM_QUERYENDSESSION:
    return TRUE;
  case WM_CLOSE:
    // A polite request to end (taskkill without /F, an installer closing
    // the running program): the same clean stop as Ctrl+C.
    demanderArret(SIGINT);
    return 0;
  case WM_ENDSESSION:
    if (w != FALSE) {
      demanderArret(SIGTERM);
      ::WaitForSingleObject(etat().termine, ATTENTE_FIN_MS);
    }
    return 0;
  default:
    return ::DefWindowProcW(fenetre, message, w, l);
  }
}

// A program with a window is told of the session's end by messages to its
// top-level windows, not by the console handler; this hidden window
// receives them (a message-only window would not: they are broadcast).
void fenetreFinSession() {
  rendrePileInutilisee();
  WNDCLASSW classe{};
  classe.lpfnWndProc = procedureFinSession;
  classe.hInstance = ::GetModuleHandleW(nullptr);
  classe.lpszClassName = CLASSE_FIN_SESSION;
  ::RegisterClassW(&classe);
  HWND fenetre =
      ::CreateWindowExW(0, classe.lpszClassName, L"KALVOR Quorvane", 0, 0, 0, 0,
                        0, nullptr, nullptr, classe.hInstance, nullptr);
  if (fenetre == nullptr) {
    // No window station (service, or no display driver): the console
    // handler alone remains.
    return;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::DispatchMessageW(&message);
  }
}

} // namespace

void bloquerSignauxArret() {
  static std::once_flag drapeau;
  std::call_once(drapeau, [] {
    etat();
    ::SetConsoleCtrlHandler(gestionnaireConsole, TRUE);
    std::thread(fenetreFinSession).detach();
  });
}

namespace {
// The console's own code page, put back at the end: the console belongs to
// the command interpreter that started the program.
UINT pageConsoleAvant = 0;

void retablirPageConsole() {
  if (pageConsoleAvant != 0) {
    ::SetConsoleOutputCP(pageConsoleAvant);
  }
}

// The host writes UTF-8; a console reading it in the OEM code page would
// show "dÃ©jÃ " for "déjà".
void consoleEnUtf8() {
  const UINT page = ::GetConsoleOutputCP();
  if (page == 0 || page == CP_UTF8) {
    return; // no console, or already right
  }
  if (::SetConsoleOutputCP(CP_UTF8)) {
    pageConsoleAvant = page;
    std::atexit(retablirPageConsole);
  }
}
} // namespace

void rattacherConsoleParente() {
  // A handle the parent gave (pipe, file, its console) is usable as it is.
  const auto donne = [](DWORD flux) {
    const HANDLE h = ::GetStdHandle(flux);
    return h != nullptr && h != INVALID_HANDLE_VALUE &&
           ::GetFileType(h) != FILE_TYPE_UNKNOWN;
  };
  const bool sortie = donne(STD_OUTPUT_HANDLE);
  const bool erreurs = donne(STD_ERROR_HANDLE);
  if ((sortie && erreurs) || !::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Redirected, or started without a console (a double-click, the Start
    // menu): nothing to attach to and nothing shown. A console handed
    // as it is still reads UTF-8.
    consoleEnUtf8();
    return;
  }
  consoleEnUtf8();
  FILE *flux = nullptr;
  if (!sortie && ::_wfreopen_s(&flux, L"CONOUT$", L"w", stdout) == 0) {
    std::cout.clear();
  }
  if (!erreurs && ::_wfreopen_s(&flux, L"CONOUT$", L"w", stderr) == 0) {
    std::cerr.clear();
  }
}

// Writing to a closed socket gives an error on Windows, never a signal.
void ignorerSigpipe() {}

int attendreSignalArret() {
  ::WaitForSingleObject(etat().demande, INFINITE);
  return etat().signal.load();
}

void arretTermine() { ::SetEvent(etat().termine); }

// No SIGXFSZ there: a write past a quota fails with an error already.
void ignorerSigxfsz() {}

// Sockets are not files there and have no per-process limit to raise.
std::size_t releverLimiteFichiersOuverts() { return 0; }
std::size_t limiteFichiersOuverts() { return 0; }

namespace {
struct Copie {
  HWND fenetre;
  DWORD processus;
};

BOOL CALLBACK noterCopie(HWND fenetre, LPARAM donnees) {
  wchar_t classe[64] = {};
  if (::GetClassNameW(fenetre, classe, 64) == 0 ||
      std::wstring_view(classe) != CLASSE_FIN_SESSION) {
    return TRUE;
  }
  DWORD processus = 0;
  ::GetWindowThreadProcessId(fenetre, &processus);
  if (processus != 0 && processus != ::GetCurrentProcessId()) {
    reinterpret_cast<std::vector<Copie> *>(donnees)->push_back(
        {fenetre, processus});
  }
  return TRUE;
}
} // namespace

Resultat<int> fermerProgrammesOuverts(std::chrono::milliseconds delai) {
  std::vector<Copie> copies;
  ::EnumWindows(noterCopie, reinterpret_cast<LPARAM>(&copies));
  std::vector<windows::Poignee> processus;
  for (const Copie &copie : copies) {
    windows::Poignee p(::OpenProcess(SYNCHRONIZE, FALSE, copie.processus));
    // Each copy has one such window; the request goes to it even when its
    // process cannot be waited for, and the count below says so.
    ::PostMessageW(copie.fenetre, WM_CLOSE, 0, 0);
    if (p.valide() && processus.size() < ATTENTES_MAX) {
      processus.push_back(std::move(p));
    }
  }
  if (copies.empty()) {
    return Resultat<int>::succes(0);
  }
  std::vector<HANDLE> attentes;
  for (const auto &p : processus) {
    attentes.push_back(p.get());
  }
  const DWORD issue =
      attentes.empty()
          ? WAIT_FAILED
          : ::WaitForMultipleObjects(static_cast<DWORD>(attentes.size()),
                                     attentes.data(), TRUE,
                                     static_cast<DWORD>(delai.count()));
  if (issue >= WAIT_OBJECT_0 && issue < WAIT_OBJECT_0 + attentes.size() &&
      attentes.size() == copies.size()) {
    return Resultat<int>::succes(static_cast<int>(copies.size()));
  }
  return Resultat<int>::echec(
      "KALVOR Quorvane est encore ouvert et ne s'est pas fermé dans le "
      "délai.");
}

} // namespace kalvor::plateforme
