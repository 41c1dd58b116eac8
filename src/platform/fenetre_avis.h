// The small native window of browser mode: it tells the user where the
// application is and gives two buttons, "Ouvrir" (the browser again) and
// "Quitter". It stands in for the embedded web view where that cannot be
// had; nothing outside this folder knows which of the two is shown.
#pragma once

#include <functional>
#include <string>

namespace kalvor::plateforme {

struct DescriptionAvis {
  std::string titre;   // window title
  std::string message; // one sentence above the buttons
  std::function<void()> ouvrir;
  // Called once when the user asks to quit (button or close box); the loop
  // then ends.
  std::function<void()> quitter;
};

// Shows the window and runs its loop until "Quitter", the close box or
// `fermerAvis`. False at once when no window can be made (no display).
[[nodiscard]] bool executerAvis(const DescriptionAvis &description);

// Ends the loop from any thread (the program stops for another reason)
// without calling `quitter`.
void fermerAvis();

} // namespace kalvor::plateforme
