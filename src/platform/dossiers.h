// The user's folders and the environment, as the rest of the host sees them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalvor::plateforme {

// An environment variable that is set and not empty.
[[nodiscard]] std::optional<std::string> variableEnvironnement(const char *nom);

// Where saved documents go: the XDG documents folder, else $HOME/Documents,
// else the temporary folder.
[[nodiscard]] std::filesystem::path dossierDocuments();

// Per-user application data: $XDG_DATA_HOME, else $HOME/.local/share, else
// the temporary folder.
[[nodiscard]] std::filesystem::path dossierDonneesApplications();

// Per-user cache: $XDG_CACHE_HOME, else $HOME/.cache, else the temporary
// folder.
[[nodiscard]] std::filesystem::path dossierCache();

[[nodiscard]] std::filesystem::path dossierTemporaire();

// Whether a graphical display is announced by the environment.
[[nodiscard]] bool affichageAnnonce();

} // namespace kalvor::plateforme
