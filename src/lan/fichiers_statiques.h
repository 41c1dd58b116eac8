// Serving of the web interface to LAN browsers from the one source the host
// was given (the carried files, or a folder named at launch); the entry page
// gets the marker that tells the page it came from the LAN server.
#pragma once

#include "http/message.h"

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
  // `immediat` gives the files already in memory without waiting, and
  // nothing for the others (or is empty).
  explicit FichiersStatiques(LecteurFichiersEmbarques lecteur,
                             LecteurFichiersEmbarques immediat = {});

  // GET semantics; the caller drops the body for HEAD.
  [[nodiscard]] http::ReponseHttp servir(std::string_view chemin) const;
  // The same answer when it is found in memory; nothing when it needs the
  // other reader (or is a 404, which that reader settles).
  [[nodiscard]] std::optional<http::ReponseHttp>
  servirImmediat(std::string_view chemin) const;

private:
  [[nodiscard]] std::optional<http::ReponseHttp>
  trouver(const LecteurFichiersEmbarques &lecteur,
          std::string_view chemin) const;

  // The entry page with the LAN marker before `</head>`.
  [[nodiscard]] static http::ReponseHttp pageEntree(const std::string &page);

  LecteurFichiersEmbarques lecteur_;
  LecteurFichiersEmbarques immediat_;
};

} // namespace kalvor::lan
