// Stands in for msedge.exe in the window test: writes the arguments it
// received (as CommandLineToArgvW reads its command line), one per line in
// UTF-8, into the file KALVOR_EDGE_ESSAI_SORTIE names, then keeps a window
// until it is asked to close, as Edge's app window does.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t *texte) {
  const int taille = ::WideCharToMultiByte(CP_UTF8, 0, texte, -1, nullptr, 0,
                                           nullptr, nullptr);
  std::string octets(static_cast<std::size_t>(taille > 0 ? taille - 1 : 0),
                     '\0');
  if (!octets.empty()) {
    ::WideCharToMultiByte(CP_UTF8, 0, texte, -1, octets.data(), taille, nullptr,
                          nullptr);
  }
  return octets;
}

LRESULT CALLBACK procedure(HWND fenetre, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    ::DestroyWindow(fenetre);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(fenetre, message, w, l);
}

} // namespace

int wmain() {
  int nombre = 0;
  wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &nombre);
  const wchar_t *sortie = ::_wgetenv(L"KALVOR_EDGE_ESSAI_SORTIE");
  if (arguments == nullptr || sortie == nullptr) {
    return 2;
  }
  FILE *fichier = ::_wfopen(sortie, L"wb");
  if (fichier == nullptr) {
    return 2;
  }
  for (int i = 1; i < nombre; ++i) {
    const std::string ligne = utf8(arguments[i]) + "\n";
    std::fwrite(ligne.data(), 1, ligne.size(), fichier);
  }
  std::fclose(fichier);
  ::LocalFree(arguments);

  WNDCLASSW classe{};
  classe.lpfnWndProc = procedure;
  classe.hInstance = ::GetModuleHandleW(nullptr);
  classe.lpszClassName = L"KalvorEdgeEssai";
  ::RegisterClassW(&classe);
  HWND fenetre = ::CreateWindowExW(0, classe.lpszClassName, L"Edge (essai)",
                                   WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                   nullptr, classe.hInstance, nullptr);
  if (fenetre == nullptr) {
    return 3;
  }
  ::ShowWindow(fenetre, SW_SHOW);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::DispatchMessageW(&message);
  }
  return 0;
}
