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

// "scheme://...": two letters at least, so that "C:\\..." stays a path.
bool estAdresse(const std::string &cible) {
  const auto fin = cible.find("://");
  if (fin == std::string::npos || fin < 2) {
    return false;
  }
  return std::all_of(
      cible.begin(), cible.begin() + static_cast<long>(fin), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
      });
}

// The browser receives the address inside its own quoted command line
// ("browser.exe" "%1"): a quote or a blank left in the address would end
// that argument and let the rest be read as the browser's options. Those
// characters, and the others an address may not hold as they are, go
// percent-encoded; the browser reads the same address.
std::string adresseSure(const std::string &adresse) {
  static constexpr char CHIFFRES[] = "0123456789ABCDEF";
  std::string sure;
  for (unsigned char c : adresse) {
    const bool interdit = c <= 0x20 || c == 0x7f || c == '"' || c == '<' ||
                          c == '>' || c == '\\' || c == '^' || c == '`' ||
                          c == '{' || c == '|' || c == '}';
    if (interdit) {
      sure.push_back('%');
      sure.push_back(CHIFFRES[c >> 4]);
      sure.push_back(CHIFFRES[c & 0x0f]);
    } else {
      sure.push_back(static_cast<char>(c));
    }
  }
  return sure;
}

bool typeExecutable(const std::wstring &chemin) {
  std::wstring extension = std::filesystem::path(chemin).extension().wstring();
  std::transform(
      extension.begin(), extension.end(), extension.begin(),
      [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return std::find_if(EXTENSIONS_EXECUTABLES.begin(),
                      EXTENSIONS_EXECUTABLES.end(), [&](const wchar_t *e) {
                        return extension == e;
                      }) != EXTENSIONS_EXECUTABLES.end();
}

} // namespace

Resultat<Rien> ouvrirAvecProgrammeHabituel(const std::string &cible) {
  const bool adresse = estAdresse(cible);
  std::wstring large = windows::large(adresse ? adresseSure(cible) : cible);
  if (!adresse) {
    // "fichier.bat." and "fichier.bat " name the same file as "fichier.bat"
    // for the shell: trailing dots and blanks never hide the true type.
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
