#include "platform/dossiers.h"

#include "platform/texte_windows.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace kalvor::plateforme {

namespace fs = std::filesystem;
using windows::large;
using windows::utf8;

namespace {

// The folder Windows knows under this identity, wherever the user or the
// administrator moved it (Documents redirected to another drive, say).
std::optional<fs::path> dossierConnu(REFKNOWNFOLDERID identite) {
  PWSTR chemin = nullptr;
  const HRESULT resultat =
      ::SHGetKnownFolderPath(identite, KF_FLAG_CREATE, nullptr, &chemin);
  std::optional<fs::path> dossier;
  if (SUCCEEDED(resultat) && chemin != nullptr && *chemin != L'\0') {
    dossier = fs::path(std::wstring(chemin));
  }
  ::CoTaskMemFree(chemin);
  return dossier;
}

std::optional<fs::path> dossierVariable(const wchar_t *nom) {
  const wchar_t *valeur = ::_wgetenv(nom);
  if (valeur == nullptr || *valeur == L'\0') {
    return std::nullopt;
  }
  fs::path chemin(valeur);
  if (!chemin.is_absolute()) {
    return std::nullopt;
  }
  return chemin;
}

} // namespace

std::optional<std::string> variableEnvironnement(const char *nom) {
  const wchar_t *valeur = ::_wgetenv(large(nom).c_str());
  if (valeur == nullptr || *valeur == L'\0') {
    return std::nullopt;
  }
  return utf8(valeur);
}

fs::path dossierTemporaire() {
  wchar_t tampon[MAX_PATH + 2];
  const DWORD longueur = ::GetTempPathW(MAX_PATH + 2, tampon);
  if (longueur > 0 && longueur <= MAX_PATH + 1) {
    return fs::path(std::wstring(tampon, longueur));
  }
  if (auto windir = dossierVariable(L"SystemRoot")) {
    return *windir / L"Temp";
  }
  return fs::path(L"C:\\Windows\\Temp");
}

fs::path dossierDocuments() {
  if (auto documents = dossierConnu(FOLDERID_Documents)) {
    return *documents;
  }
  if (auto profil = dossierVariable(L"USERPROFILE")) {
    return *profil / L"Documents";
  }
  if (auto local = dossierVariable(L"LOCALAPPDATA")) {
    return *local;
  }
  return dossierTemporaire();
}

fs::path dossierDonneesApplications() {
  if (auto local = dossierConnu(FOLDERID_LocalAppData)) {
    return *local;
  }
  if (auto local = dossierVariable(L"LOCALAPPDATA")) {
    return *local;
  }
  return dossierTemporaire();
}

// Windows keeps caches beside the data, in the local (not roaming) folder.
fs::path dossierCache() { return dossierDonneesApplications(); }

// A Windows desktop session always has a display; a service or a session
// without a visible window station has none.
bool affichageAnnonce() {
  HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS drapeaux{};
  if (station == nullptr ||
      !::GetUserObjectInformationW(station, UOI_FLAGS, &drapeaux,
                                   sizeof drapeaux, nullptr)) {
    return false;
  }
  return (drapeaux.dwFlags & WSF_VISIBLE) != 0;
}

} // namespace kalvor::plateforme
