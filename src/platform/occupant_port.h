// Who holds a local TCP port, to tell the user what stops a start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvor::plateforme {

struct OccupantPort {
  std::string programme; // the program's short name
  long processus = 0;    // its process number, 0 when unknown
};

// The program listening on `port`, when the system lets us see it.
[[nodiscard]] std::optional<OccupantPort> occupantPortTcp(std::uint16_t port);

} // namespace kalvor::plateforme
