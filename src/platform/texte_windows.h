// UTF-8 inside the host, UTF-16 at every Windows call: the conversions and
// the system's error text, shared by the Windows files of this folder only.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvor::plateforme::windows {

// Invalid UTF-8 becomes U+FFFD rather than failing: a name the user typed
// must never stop a save.
inline std::wstring large(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int taille = ::MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring resultat(static_cast<std::size_t>(taille), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        resultat.data(), taille);
  return resultat;
}

inline std::string utf8(std::wstring_view texte) {
  if (texte.empty()) {
    return {};
  }
  const int taille = ::WideCharToMultiByte(CP_UTF8, 0, texte.data(),
                                           static_cast<int>(texte.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string resultat(static_cast<std::size_t>(taille), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, texte.data(),
                        static_cast<int>(texte.size()), resultat.data(), taille,
                        nullptr, nullptr);
  return resultat;
}

// The system's own sentence for an error code (in the language of the
// user's Windows), without the line break it ends with.
inline std::string messageSysteme(DWORD code) {
  wchar_t *tampon = nullptr;
  const DWORD longueur = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&tampon), 0, nullptr);
  std::wstring texte;
  if (longueur > 0 && tampon != nullptr) {
    texte.assign(tampon, longueur);
  }
  if (tampon != nullptr) {
    ::LocalFree(tampon);
  }
  while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' ||
                            texte.back() == L' ' || texte.back() == L'.')) {
    texte.pop_back();
  }
  if (texte.empty()) {
    return "erreur système " + std::to_string(code);
  }
  return utf8(texte);
}

inline std::string derniereErreur() { return messageSysteme(::GetLastError()); }

// An absolute path in the form Windows accepts beyond 260 characters
// ("\\?\C:\..." or "\\?\UNC\server\share\..."); the system does no
// further parsing of such a path, so separators are made backslashes and
// the path is made absolute first.
inline std::wstring cheminEtendu(const std::filesystem::path &chemin) {
  std::wstring texte = chemin.wstring();
  for (auto &c : texte) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  if (texte.rfind(L"\\\\?\\", 0) == 0) {
    return texte;
  }
  const DWORD taille = ::GetFullPathNameW(texte.c_str(), 0, nullptr, nullptr);
  if (taille > 0) {
    std::wstring absolu(taille, L'\0');
    const DWORD ecrit =
        ::GetFullPathNameW(texte.c_str(), taille, absolu.data(), nullptr);
    if (ecrit > 0 && ecrit < taille) {
      absolu.resize(ecrit);
      texte = std::move(absolu);
    }
  }
  if (texte.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + texte.substr(2);
  }
  return L"\\\\?\\" + texte;
}

// Owns a kernel handle; closed on destruction. Move-only.
class Poignee {
public:
  Poignee() = default;
  explicit Poignee(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Poignee(Poignee &&autre) noexcept : h_(autre.h_) { autre.h_ = nullptr; }
  Poignee &operator=(Poignee &&autre) noexcept {
    if (this != &autre) {
      fermer();
      h_ = autre.h_;
      autre.h_ = nullptr;
    }
    return *this;
  }
  Poignee(const Poignee &) = delete;
  Poignee &operator=(const Poignee &) = delete;
  ~Poignee() { fermer(); }
  [[nodiscard]] HANDLE get() const { return h_; }
  [[nodiscard]] bool valide() const { return h_ != nullptr; }
  void fermer() {
    if (h_ != nullptr) {
      ::CloseHandle(h_);
      h_ = nullptr;
    }
  }

private:
  HANDLE h_ = nullptr;
};

} // namespace kalvor::plateforme::windows
