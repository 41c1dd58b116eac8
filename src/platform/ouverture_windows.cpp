#include "platform/ouverture.h"

#include "platform/texte_windows.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>

namespace kalvor::plateforme {

namespace {

// Types the shell runs rather than shows (PATHEXT and the script hosts),
// plus shortcuts, which point anywhere.
constexpr std::array<const wchar_t *, 24> EXTENSIONS_EXECUTABLES = {
    L".exe", L".com", L".bat", L".cmd", L".scr",       L".pif",
    L".cpl", L".msi", L".msp", L".msc", L".js",        L".jse",
    L".vbs", L".vbe", L".wsf", L".wsh", L".ps1",       L".hta",
    L".lnk", L".url", L".reg", L".jar", L".appref-ms", L".settingcontent-ms"};

bool estAdresse(const std::string &cible) {
  return cible.rfind("https://", 0) == 0 || cible.rfind("http://", 0) == 0;
}

bool typeExecutable(const std::wstring &chemin) {
  std::wstring extension = std::filesystem::path(chemin).extension().wstring();
  std::transform(
      extension.begin(), extension.end(), extension.begin(),
      [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  // "fichier.pdf." and "fichier.pdf " name the same file as "fichier.pdf"
  // for the shell; trailing dots and spaces never hide the true type.
  return std::find_if(EXTENSIONS_EXECUTABLES.begin(),
                      EXTENSIONS_EXECUTABLES.end(), [&](const wchar_t *e) {
                        return extension == e;
                      }) != EXTENSIONS_EXECUTABLES.end();
}

} // namespace

Resultat<Rien> ouvrirAvecProgrammeHabituel(const std::string &cible) {
  std::wstring large = windows::large(cible);
  if (!estAdresse(cible)) {
    while (!large.empty() && (large.back() == L'.' || large.back() == L' ')) {
      large.pop_back();
    }
    if (typeExecutable(large)) {
      return Resultat<Rien>::echec(
          "ce type de fichier lance un programme ; ouvrez-le vous-même "
          "depuis son dossier.");
    }
  }
  // The shell's handlers may use COM; each call balances its own start.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                    COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW demande{};
  demande.cbSize = sizeof demande;
  demande.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  demande.lpVerb = L"open";
  demande.lpFile = large.c_str();
  demande.nShow = SW_SHOWNORMAL;
  const BOOL ok = ::ShellExecuteExW(&demande);
  const DWORD erreur = ok ? ERROR_SUCCESS : ::GetLastError();
  if (SUCCEEDED(com)) {
    ::CoUninitialize();
  }
  if (!ok) {
    return Resultat<Rien>::echec(windows::messageSysteme(erreur));
  }
  return Resultat<Rien>::succes({});
}

} // namespace kalvor::plateforme
