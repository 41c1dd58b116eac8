// Serving of the web interface to LAN browsers: carried files first, then
// the built folder on disk; the entry page gets the marker that tells the
// page it came from the LAN server.
#pragma once

#include "lan/http.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::lan {

// Carried file bytes by absolute path ("/index.html"), nothing if absent.
using LecteurFichiersEmbarques =
    std::function<std::optional<std::string>(std::string_view chemin)>;

inline constexpr std::string_view MARQUEUR_HOTE_WIFI =
    R"(<meta name="kalvor-wifi-host" content="1" />)";

class FichiersStatiques {
public:
  // `racineSecours`: folder read when a file is not carried (the relative
  // "../dist" of the host by default).
  FichiersStatiques(LecteurFichiersEmbarques lecteur,
                    std::filesystem::path racineSecours);

  // GET semantics; the caller drops the body for HEAD.
  [[nodiscard]] ReponseHttp servir(std::string_view chemin) const;

private:
  [[nodiscard]] ReponseHttp pageEntree() const;
  [[nodiscard]] std::optional<std::string>
  lireSurDisque(std::string_view relatif) const;

  LecteurFichiersEmbarques lecteur_;
  std::filesystem::path racineSecours_;
};

} // namespace kalvor::lan
