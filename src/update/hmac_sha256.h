// HMAC-SHA-256 (RFC 2104) over the host's own SHA-256: the LAN sign-in
// proves knowledge of a stored credential hash by keying it over a
// one-time challenge, so the hash itself never travels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvor::maj {

[[nodiscard]] std::array<std::uint8_t, 32> hmacSha256(std::string_view cle,
                                                      std::string_view message);
// 64 lower-case hex characters.
[[nodiscard]] std::string hmacSha256Hex(std::string_view cle,
                                        std::string_view message);

} // namespace kalvor::maj
