/*
 * Works out the user's folders from environment variables, falling from the XDG variable to HOME
 * and then to the temporary folder. The paths are only computed: nothing here creates them or
 * checks that they exist.
 */
#include "platform/dossiers.h"

#include <cstdlib>
#include <system_error>

namespace kalvor::plateforme {

// Unset and empty count alike, so an empty variable leads to the next fallback. The value is
// copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> variableEnvironnement(const char *nom) {
  const char *valeur = std::getenv(nom);
  if (valeur == nullptr || *valeur == '\0') {
    return std::nullopt;
  }
  return std::string(valeur);
}

std::filesystem::path dossierTemporaire() {
  std::error_code erreur;
  auto chemin = std::filesystem::temp_directory_path(erreur);
  // The error overload does not throw for a bad setting, such as a TMPDIR that is not a directory;
  // /tmp then stands in.
  return erreur ? std::filesystem::path("/tmp") : chemin;
}

std::filesystem::path dossierDocuments() {
  // Only absolute values count: user-dirs.dirs style "$HOME/..." text is
  // expanded by the desktop session, not by us.
  if (auto xdg = variableEnvironnement("XDG_DOCUMENTS_DIR");
      xdg && std::filesystem::path(*xdg).is_absolute()) {
    return *xdg;
  }
  if (auto maison = variableEnvironnement("HOME")) {
    return std::filesystem::path(*maison) / "Documents";
  }
  return dossierTemporaire();
}

std::filesystem::path dossierDonneesApplications() {
  // A relative value is ignored: XDG_DATA_HOME=data with HOME=/home/u gives /home/u/.local/share.
  if (auto xdg = variableEnvironnement("XDG_DATA_HOME");
      xdg && std::filesystem::path(*xdg).is_absolute()) {
    return *xdg;
  }
  if (auto maison = variableEnvironnement("HOME")) {
    return std::filesystem::path(*maison) / ".local" / "share";
  }
  return dossierTemporaire();
}

std::filesystem::path dossierCache() {
  if (auto xdg = variableEnvironnement("XDG_CACHE_HOME");
      xdg && std::filesystem::path(*xdg).is_absolute()) {
    return *xdg;
  }
  if (auto maison = variableEnvironnement("HOME")) {
    return std::filesystem::path(*maison) / ".cache";
  }
  return dossierTemporaire();
}

// Looks only at the variables; no connection to the display is tried.
bool affichageAnnonce() {
  return variableEnvironnement("DISPLAY").has_value() ||
         variableEnvironnement("WAYLAND_DISPLAY").has_value();
}

} // namespace kalvor::plateforme
