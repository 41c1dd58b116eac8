// The window of this interface (a page served through a custom scheme,
// messages through a script handler) has no Windows form: the Windows
// program opens in browser mode, and shows the loopback bridge's page in
// its own window there (fenetre_application_windows.cpp: WebView2 through
// libwebview.dll, else Edge's app mode, else the default browser). The
// entry points stay, so the shared start-up code is the same on both
// systems.
#include "platform/fenetre.h"

namespace kalvor::plateforme {

bool initialiserAffichage() { return false; }

IssueFenetre executerFenetre(const DescriptionFenetre &) {
  return IssueFenetre::Impossible;
}

void posterSurFilUi(std::function<void()>) {}

} // namespace kalvor::plateforme
