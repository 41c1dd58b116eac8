// The embedded web view of Windows (WebView2) needs its SDK, which this
// build cannot have: no display is offered for it, and the program opens in
// browser mode (the loopback bridge, the default browser and the notice
// window). The entry points stay, so the shared start-up code is the same
// on both systems; a WebView2 file takes this one's place when the SDK can
// be had.
#include "platform/fenetre.h"

namespace kalvor::plateforme {

bool initialiserAffichage() { return false; }

IssueFenetre executerFenetre(const DescriptionFenetre &) {
  return IssueFenetre::Impossible;
}

void posterSurFilUi(std::function<void()>) {}

void executerScriptPage(const std::string &) {}

} // namespace kalvor::plateforme
