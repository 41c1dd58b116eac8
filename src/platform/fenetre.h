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
  // Runs at document start in the top frame, before the page's scripts.
  std::string scriptDebut;
  // Name of the message channel the script posts to.
  std::string canal;
  // Receives each message of the page, on the UI thread.
  std::function<void(std::string message)> recevoir;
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

// Evaluates a script in the page. UI thread only.
void executerScriptPage(const std::string &script);

} // namespace kalvor::plateforme
