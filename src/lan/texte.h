// Text and JSON helpers shared by the LAN routes: trimming, case folding,
// UTF-8 repair, query decoding, constant-time comparison, safe JSON reading.
#pragma once

#include "commun/json_borne.h"
#include "commun/texte_ascii.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::lan {

using kalvor::lireJson;
using kalvor::PROFONDEUR_JSON_MAX;
using kalvor::rogner;
// Beyond this, a whole number is no longer exact in the web interface.
constexpr std::uint64_t ENTIER_JSON_MAX = 9007199254740991ULL;

// ASCII letters plus the Latin-1 and Latin Extended-A capitals, which the
// web interface's identifiers may hold.
[[nodiscard]] std::string enMinuscules(std::string_view texte);
inline std::string enMinusculesAscii(std::string_view texte) {
  return minusculesAscii(texte);
}
// Invalid UTF-8 sequences become U+FFFD.
[[nodiscard]] std::string reparerUtf8(std::string_view octets);
// First `n` code points of valid UTF-8 text.
[[nodiscard]] std::string premiersCaracteres(std::string_view texte,
                                             std::size_t n);
// "+" is a space, "%XY" a byte, any other "%" stays.
[[nodiscard]] std::string decoderPourcent(std::string_view valeur);
// Value of the first `cle=` piece of a query, decoded; "" when absent.
[[nodiscard]] std::string valeurRequete(std::string_view requete,
                                        std::string_view cle);
// Both non-empty, same length, same bytes; never stops at the first
// difference so timing tells nothing about the secret.
[[nodiscard]] bool empreintesEgales(std::string_view a, std::string_view b);
[[nodiscard]] std::string horodatageIso(std::int64_t millisecondes);

// Compact UTF-8, members in name order; never throws on odd text.
[[nodiscard]] std::string ecrireJson(const nlohmann::json &valeur);

// Member readers with the LAN rules: a missing or mistyped member reads as
// "" / false / nothing.
[[nodiscard]] std::string texteDe(const nlohmann::json &objet,
                                  std::string_view cle);
// True when member `cle` is the text `valeur`; copies nothing, for scans
// over every record of a table.
[[nodiscard]] bool texteEgal(const nlohmann::json &objet, std::string_view cle,
                             std::string_view valeur);
[[nodiscard]] bool vraiDans(const nlohmann::json &objet, std::string_view cle);
// A whole number >= 0 (also written as 3.0), up to ENTIER_JSON_MAX.
[[nodiscard]] std::optional<std::uint64_t>
entierPositif(const nlohmann::json &valeur);
[[nodiscard]] std::optional<std::uint64_t>
entierPositifDans(const nlohmann::json &objet, std::string_view cle);

} // namespace kalvor::lan
