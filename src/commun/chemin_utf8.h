// Paths to and from the UTF-8 text the page and the host carry. How a
// narrow std::string converts to a Windows path is the standard library's
// choice (MSVC's reads the ANSI code page, where a name it cannot spell
// fails; GCC's reads UTF-8); through char8_t the standard fixes it to UTF-8
// everywhere, and the Windows library then calls the wide (UTF-16) file
// functions. On Linux both spellings are the same bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvor {

[[nodiscard]] inline std::filesystem::path cheminUtf8(std::string_view texte) {
  return std::filesystem::path(std::u8string(texte.begin(), texte.end()));
}

[[nodiscard]] inline std::string
texteUtf8(const std::filesystem::path &chemin) {
  const std::u8string texte = chemin.u8string();
  return std::string(texte.begin(), texte.end());
}

} // namespace kalvor
