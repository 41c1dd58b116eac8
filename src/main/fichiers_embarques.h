// The web interface files carried inside the program, compressed at build
// time (Brotli; zlib deflate in the Windows program), each decompressed the
// first time it is asked for and kept. Both the window/browser mode and the
// LAN server serve them from here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::embarques {

// Decompressed bytes of a carried file by absolute path ("/index.html",
// "/assets/index-abc.js"). The view stays valid for the program's life.
// The carried "/index.html" already holds the content security policy.
[[nodiscard]] std::optional<std::string_view> fichier(std::string_view chemin);

// The same bytes when an earlier call already decompressed them; nothing
// otherwise, without waiting (for an event loop).
[[nodiscard]] std::optional<std::string_view>
fichierDejaDecompresse(std::string_view chemin);

// Every carried path, sorted.
[[nodiscard]] std::vector<std::string> chemins();

// Decompresses every file afresh without caching (measurements) and
// returns the total of decompressed bytes, or nothing when a stream is
// damaged.
[[nodiscard]] std::optional<std::size_t> decompresserToutSansCache();

} // namespace kalvor::embarques
