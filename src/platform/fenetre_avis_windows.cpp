#include "platform/fenetre_avis.h"

#include "platform/texte_windows.h"

#include <atomic>
#include <cstring>

namespace kalvor::plateforme {

namespace {

constexpr wchar_t CLASSE[] = L"KalvorAvisNavigateur";
constexpr int ID_OUVRIR = 101;
constexpr int ID_QUITTER = 102;
constexpr int ID_COPIER = 103;
constexpr int ID_LIEN = 104;
constexpr UINT MESSAGE_FERMER = WM_APP + 1;

std::atomic<HWND> fenetreOuverte{nullptr};
// Set by `fermerAvis`; seen by a window that was not yet known when it ran.
std::atomic<bool> fermetureDemandee{false};
// Borrowed from the caller of `executerAvis`; the procedure reads it without a null test, so it
// must be set before the window exists and cleared only after the loop.
const DescriptionAvis *descriptionCourante = nullptr;

// Puts the link on the clipboard as Unicode text. Where the clipboard is
// held by another program the link is selected in its field instead, for
// the user's own Ctrl+C.
bool copierLien(HWND fenetre, const std::wstring &lien) {
  if (!::OpenClipboard(fenetre)) {
    return false;
  }
  bool copie = false;
  const SIZE_T octets = (lien.size() + 1) * sizeof(wchar_t);
  if (::EmptyClipboard()) {
    if (HGLOBAL bloc = ::GlobalAlloc(GMEM_MOVEABLE, octets)) {
      if (void *cible = ::GlobalLock(bloc)) {
        std::memcpy(cible, lien.c_str(), octets);
        ::GlobalUnlock(bloc);
        // Once handed over, the block belongs to the clipboard.
        copie = ::SetClipboardData(CF_UNICODETEXT, bloc) != nullptr;
      }
      if (!copie) {
        ::GlobalFree(bloc);
      }
    }
  }
  ::CloseClipboard();
  return copie;
}

LRESULT CALLBACK procedure(HWND fenetre, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
  case WM_COMMAND:
    if (LOWORD(w) == ID_COPIER) {
      HWND champ = ::GetDlgItem(fenetre, ID_LIEN);
      if (copierLien(fenetre, windows::large(descriptionCourante->lien))) {
        ::SetDlgItemTextW(fenetre, ID_COPIER,
                          windows::large(TEXTE_LIEN_COPIE).c_str());
      } else if (champ != nullptr) {
        ::SetFocus(champ);
        ::SendMessageW(champ, EM_SETSEL, 0, -1);
      }
      return 0;
    }
    if (LOWORD(w) == ID_OUVRIR && descriptionCourante->ouvrir) {
      descriptionCourante->ouvrir();
      return 0;
    }
    if (LOWORD(w) == ID_QUITTER) {
      ::SendMessageW(fenetre, WM_CLOSE, 0, 0);
      return 0;
    }
    break;
  case WM_CLOSE:
    if (descriptionCourante->quitter) {
      descriptionCourante->quitter();
    }
    ::DestroyWindow(fenetre);
    return 0;
  case MESSAGE_FERMER:
    ::DestroyWindow(fenetre);
    return 0;
  case WM_DESTROY:
    ::PostQuitMessage(0);
    return 0;
  default:
    break;
  }
  return ::DefWindowProcW(fenetre, message, w, l);
}

HWND controle(const wchar_t *classe, const std::wstring &texte, DWORD style,
              int x, int y, int largeur, int hauteur, HWND parent, int id,
              HFONT police) {
  HWND h = ::CreateWindowExW(
      0, classe, texte.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, largeur,
      hauteur, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      ::GetModuleHandleW(nullptr), nullptr);
  // WM_SETFONT does not hand over the font: `executerAvis` keeps it alive for the controls and
  // deletes it after the loop.
  if (h != nullptr && police != nullptr) {
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(police), TRUE);
  }
  return h;
}

// The program is aware of each monitor's scale (its manifest), but this
// window is laid out in 96-DPI units: its thread asks Windows to scale it,
// drawing its text with the system's fonts at the monitor's real scale
// ("GDI scaling", Windows 10 1809 and later), so it is neither blurry nor
// cut. A system without that context keeps the process's own.
void mettreALEchelleParLeSysteme() {
  using Fonction = DPI_AWARENESS_CONTEXT(WINAPI *)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) {
    return;
  }
  auto fonction = reinterpret_cast<Fonction>(reinterpret_cast<void *>(
      ::GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
  if (fonction != nullptr) {
    (void)fonction(DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED);
  }
}

} // namespace

bool executerAvis(const DescriptionAvis &description) {
  mettreALEchelleParLeSysteme();
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW classe{};
  classe.lpfnWndProc = procedure;
  classe.hInstance = instance;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  classe.lpszClassName = CLASSE;
  ::RegisterClassW(&classe);

  // The message font of the user's theme, at the user's scale.
  NONCLIENTMETRICSW mesures{};
  mesures.cbSize = sizeof mesures;
  HFONT police = nullptr;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof mesures, &mesures,
                              0)) {
    police = ::CreateFontIndirectW(&mesures.lfMessageFont);
  }

  descriptionCourante = &description;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  const bool avecLien = !description.lien.empty();
  // Rows, in 96-DPI units: the sentence, the link and its button, the
  // sentence on quitting, the two buttons.
  const int hautLien = 64;
  const int hautQuitter = avecLien ? 100 : 64;
  const int hautBoutons = hautQuitter + 44;
  RECT cadre{0, 0, 480, hautBoutons + 46};
  ::AdjustWindowRectEx(&cadre, style, FALSE, 0);
  HWND fenetre = ::CreateWindowExW(
      0, CLASSE, windows::large(description.titre).c_str(), style,
      CW_USEDEFAULT, CW_USEDEFAULT, cadre.right - cadre.left,
      cadre.bottom - cadre.top, nullptr, nullptr, instance, nullptr);
  if (fenetre == nullptr) {
    descriptionCourante = nullptr;
    if (police != nullptr) {
      ::DeleteObject(police);
    }
    return false;
  }
  controle(L"STATIC", windows::large(description.message), SS_LEFT, 20, 16, 440,
           44, fenetre, 0, police);
  if (avecLien) {
    controle(L"EDIT", windows::large(description.lien),
             WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, 20,
             hautLien, 310, 26, fenetre, ID_LIEN, police);
    controle(L"BUTTON", windows::large(TEXTE_COPIER_LIEN),
             BS_PUSHBUTTON | WS_TABSTOP, 340, hautLien - 1, 120, 28, fenetre,
             ID_COPIER, police);
  }
  controle(L"STATIC", windows::large(TEXTE_AVIS_QUITTER), SS_LEFT, 20,
           hautQuitter, 440, 36, fenetre, 0, police);
  controle(L"BUTTON", L"Ouvrir", BS_DEFPUSHBUTTON | WS_TABSTOP, 240,
           hautBoutons, 105, 30, fenetre, ID_OUVRIR, police);
  controle(L"BUTTON", L"Quitter", BS_PUSHBUTTON | WS_TABSTOP, 355, hautBoutons,
           105, 30, fenetre, ID_QUITTER, police);
  fenetreOuverte = fenetre;
  if (fermetureDemandee) {
    ::PostMessageW(fenetre, MESSAGE_FERMER, 0, 0);
  }
  ::ShowWindow(fenetre, SW_SHOWNORMAL);
  ::UpdateWindow(fenetre);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!::IsDialogMessageW(fenetre, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  fenetreOuverte = nullptr;
  fermetureDemandee = false;
  descriptionCourante = nullptr;
  if (police != nullptr) {
    ::DeleteObject(police);
  }
  return true;
}

std::string messageAvis(bool navigateurOuvert) {
  return navigateurOuvert
             ? "La fenêtre de KALVOR Quorvane n'a pas pu s'ouvrir : "
               "l'application est ouverte dans votre navigateur."
             : "Aucun navigateur n'a pu être ouvert sur cet ordinateur : "
               "copiez ce lien dans votre navigateur pour ouvrir KALVOR "
               "Quorvane.";
}

void fermerAvis() {
  fermetureDemandee = true;
  if (HWND fenetre = fenetreOuverte.load()) {
    ::PostMessageW(fenetre, MESSAGE_FERMER, 0, 0);
  }
}

} // namespace kalvor::plateforme
