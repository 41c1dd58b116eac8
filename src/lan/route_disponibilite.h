// The route by which a signed-in teammate answers "Présent", "Absent" or
// "Incertain" for a match to play or a planned session. Any role may answer,
// readers included, but only for the account of its own session.
#pragma once

#include "lan/etat_serveur_lan.h"

#include <cstdint>
#include <string_view>

namespace kalvor::lan {

inline constexpr std::string_view CHEMIN_DISPONIBILITE =
    "/api/wifi/disponibilite";
inline constexpr std::string_view TABLE_DISPONIBILITES = "disponibilites";
inline constexpr std::size_t NOTE_MAX_CARACTERES = 140;

// Checks the session, the event in this copy and the answer, lays the
// answer (keyed by event and account) on the copy and queues it for the
// principal's store, which judges it again.
[[nodiscard]] IssueRoute routeDisponibilite(EtatServeurLan &etat,
                                            std::string_view jeton,
                                            const nlohmann::json &corps,
                                            std::int64_t maintenantMs);

} // namespace kalvor::lan
