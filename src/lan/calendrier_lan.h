// The team's calendar as a phone's calendar app subscribes to it: the page
// pushes the .ics text it writes for the export, and the LAN server serves
// it at an address holding a random secret of the team. A calendar app
// cannot sign in, so the address itself is the credential: whoever lacks
// it learns nothing, not even that the calendar exists.
#pragma once

#include "commun/resultat.h"
#include "commun/verrous.h"
#include "http/message.h"
#include "lan/garde_acces.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::lan {

// 256 bits: far past any guessing a Wi-Fi neighbour can do, even unthrottled.
constexpr std::size_t OCTETS_SECRET_CALENDRIER = 32;
constexpr std::string_view PREFIXE_CHEMIN_CALENDRIER = "/calendrier/";
constexpr std::string_view SUFFIXE_CHEMIN_CALENDRIER = ".ics";
// Beside the sharing state file, for the owner alone: the address given to
// phones stays the same from one start of the host to the next.
constexpr std::string_view NOM_FICHIER_SECRET_CALENDRIER =
    "wifi_calendrier.json";
constexpr std::string_view TYPE_CALENDRIER = "text/calendar; charset=utf-8";

// Whether a request path is one of the calendar's (any secret).
[[nodiscard]] bool estCheminCalendrier(std::string_view chemin);

class CalendrierLan {
public:
  // Keeps `ics` as the calendar served from now on and gives the path of the
  // address ("/calendrier/<secret>.ics"). The secret is read from
  // `fichierSecret`, or made and written there the first time; without a
  // folder it lives as long as the process.
  [[nodiscard]] Resultat<std::string>
  publier(std::string ics,
          const std::optional<std::filesystem::path> &fichierSecret);

  // The answer to a GET of a calendar path. A wrong or missing secret and a
  // calendar never pushed all get the same 404; a wrong secret counts
  // against the address's guessing budget, and an address over it is told
  // to wait before its secret is even looked at.
  [[nodiscard]] http::ReponseHttp servir(std::string_view chemin,
                                         const std::string &adresse,
                                         GardeAcces &garde,
                                         std::int64_t maintenantMs);

private:
  [[nodiscard]] Resultat<std::string>
  secretVerrouille(const std::optional<std::filesystem::path> &fichier)
      REQUIRES(mutex_);

  Mutex mutex_;
  std::string secret_ GUARDED_BY(mutex_); // "" until published
  std::shared_ptr<const std::string> ics_ GUARDED_BY(mutex_);
};

} // namespace kalvor::lan
