// The desktop window and its web view, and the page-to-host channel. The
// rest of the host gives what to show and how to answer; this is the only
// code that knows the toolkit.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::plateforme {

struct RessourcePage {
  std::string octets;
  std::string type;
};

using RepondrePage = std::function<void(std::string reponse)>;

struct DescriptionFenetre {
  std::string titre;
  int largeur = 0;
  int hauteur = 0;
  int largeurMin = 0;
  int hauteurMin = 0;
  // Persistent web storage (IndexedDB, localStorage) and cache.
  std::filesystem::path dossierDonnees;
  std::filesystem::path dossierCache;
  // URL scheme of the page ("kalvor"), declared secure; the page starts at
  // `<schema>://app/<pageDepart>`.
  std::string schema;
  std::string pageDepart;
  // Answers a request of the page by absolute path; nothing gives a 404.
  std::function<std::optional<RessourcePage>(std::string_view chemin)> servir;
  // Receives each call the page makes through `window.__KALVOR_HOTE__`
  // (the call's text, as the bridge protocol writes it) on the UI thread,
  // with the way to answer it: once, with the answer's text, on the UI
  // thread. How a call travels is the toolkit's business.
  std::function<void(std::string appel, RepondrePage repondre)> recevoir;
  // When set, a page title starting with this text is printed on standard
  // output and the window closes (automated checks).
  std::optional<std::string> prefixeTitreFin;
  // One window per user and key (the data folder): a later start with the
  // same key brings this window to the front and ends. Empty: no claim.
  std::string cleInstance;
};

enum class IssueFenetre {
  Fermee,      // the window ran and was closed
  Impossible,  // the window could not be created
  DejaOuverte, // another start holds the key; its window came forward
};

// Whether a display can be opened; initialises the toolkit when it can.
[[nodiscard]] bool initialiserAffichage();

// Opens the window and runs the event loop until it closes, or hands over
// to the start that already holds `cleInstance`.
[[nodiscard]] IssueFenetre
executerFenetre(const DescriptionFenetre &description);

// Runs `travail` on the UI thread (from any thread).
void posterSurFilUi(std::function<void()> travail);

} // namespace kalvor::plateforme
