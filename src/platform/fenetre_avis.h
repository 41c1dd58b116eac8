// The small native window of browser mode: it tells the user where the
// application is, shows its link with "Copier le lien" (for a browser that
// could not be opened, or another one), says that quitting also ends the
// phones' access, and gives two buttons, "Ouvrir" (the browser again) and
// "Quitter". It stands in for the embedded web view where that cannot be
// had; nothing outside this folder knows which of the two is shown.
#pragma once

#include <functional>
#include <string>

namespace kalvor::plateforme {

// Said under the link: the phones reach the club through this program.
inline constexpr char TEXTE_AVIS_QUITTER[] =
    "« Quitter » ferme l'application et coupe aussi l'accès des téléphones "
    "de l'équipe.";
inline constexpr char TEXTE_COPIER_LIEN[] = "Copier le lien";
inline constexpr char TEXTE_LIEN_COPIE[] = "Lien copié";

struct DescriptionAvis {
  std::string titre;   // window title
  std::string message; // one sentence above the link
  std::function<void()> ouvrir;
  // Called once when the user asks to quit (button or close box); the loop
  // then ends.
  std::function<void()> quitter;
  // The address the browser opens; it carries no secret (the page gets its
  // own), so it may be copied anywhere.
  std::string lien;
};

// The sentence of the window: what happened to the browser, in plain words.
[[nodiscard]] std::string messageAvis(bool navigateurOuvert);

// Shows the window and runs its loop until "Quitter", the close box or
// `fermerAvis`. False at once when no window can be made (no display).
[[nodiscard]] bool executerAvis(const DescriptionAvis &description);

// Ends the loop from any thread (the program stops for another reason)
// without calling `quitter`.
void fermerAvis();

} // namespace kalvor::plateforme
