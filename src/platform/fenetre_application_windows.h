// The program's own window on Windows, over the loopback bridge: the
// WebView2 window of libwebview.dll (loaded at run time from the program's
// folder), else Edge in its app mode with a profile in the program's data
// folder. Each rung that cannot open says why in the host's log; when none
// can, the caller falls back to the default browser and the notice window.
#pragma once

#include <string>

namespace kalvor::plateforme::windows {

enum class IssueFenetreApplication {
  Fermee,       // a window showed the application and was closed
  Indisponible, // no rung could open a window
};

// Shows `adresse` (the bridge's link) in a window titled `titre` and runs
// until that window closes or `fermerFenetreApplication` is called.
[[nodiscard]] IssueFenetreApplication
executerFenetreApplication(const std::string &adresse,
                           const std::string &titre);

// From any thread: ends the window opened above (also when called before it
// opened). False when no window is open.
bool fermerFenetreApplication();

// From any thread: brings that window to the front. False when none is
// open.
bool amenerFenetreApplicationDevant();

} // namespace kalvor::plateforme::windows
