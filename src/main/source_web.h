// Where the page's files come from: the carried files, or a folder named
// at launch (development builds, other areas' tests). Both give the entry
// page with the security policy; the transports add their bridge script.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

class SourceWeb {
public:
  SourceWeb() = default; // the carried files
  explicit SourceWeb(std::filesystem::path dossier)
      : dossier_(std::move(dossier)) {}

  // A file by its absolute URL path ("/assets/x.js"). Paths holding ".."
  // or leading outside the folder give nothing.
  [[nodiscard]] std::optional<std::string> lire(std::string_view chemin) const;
  // The same, only for a carried file already decompressed: nothing
  // otherwise, and never a wait (for an event loop).
  [[nodiscard]] std::optional<std::string>
  lireEnMemoire(std::string_view chemin) const;

  // "/index.html" with the security policy and `scriptPont` placed after
  // it, before any script of the page.
  [[nodiscard]] std::optional<std::string>
  pageEntree(std::string_view scriptPont) const;

  [[nodiscard]] const std::optional<std::filesystem::path> &dossier() const {
    return dossier_;
  }

private:
  std::optional<std::filesystem::path> dossier_;
};

} // namespace kalvor
