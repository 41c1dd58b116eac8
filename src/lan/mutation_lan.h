// A phone's change on the LAN server: the request as the mutation route
// reads it, once, and the entry it becomes in the queue the principal
// pulls. Records stay JSON: they are the club's data, carried as they came.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kalvor::lan {

// The body of `POST /api/wifi/mutate`.
struct DemandeMutation {
  std::string type; // "upsert" or "delete"; anything else is refused
  std::string table;
  std::string opUuid;
  std::string id;                       // the record a deletion names
  std::optional<nlohmann::json> record; // an upsert's record, an object
  std::optional<std::uint64_t> baseVersion;
  // `base_version` is a number past 2^53 - 1, which the web interface can
  // no longer hold exactly.
  bool baseVersionHorsLimites = false;
  bool force = false;

  [[nodiscard]] static DemandeMutation depuisJson(const nlohmann::json &corps);
};

// One accepted change waiting in the queue, before the host numbers it.
struct EntreeFile {
  std::string opUuid;
  std::string type;
  std::string table;
  std::string id;                       // a deletion's
  std::optional<nlohmann::json> record; // an upsert's, as stored
  std::string utilisateur;
  std::optional<std::uint64_t> baseVersion;
  std::string appareil; // the phone's label, when its session has one

  // The object the queue, the state file and the pull carry.
  [[nodiscard]] nlohmann::json enJson() &&;
};

} // namespace kalvor::lan
