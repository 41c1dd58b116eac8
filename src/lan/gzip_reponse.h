// Gzip bodies for answers made of a per-request head and shared cached
// pieces (the snapshot): each shared piece is compressed once for as long
// as it lives, and only the small per-request part is compressed each time.
#pragma once

#include "commun/verrous.h"
#include "http/message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::lan {

// Whether an Accept-Encoding header lets the answer come gzip-compressed
// ("gzip" or "*" with a weight other than zero).
[[nodiscard]] bool accepteGzip(std::string_view encodagesAcceptes);

class CompresseurGzip {
public:
  // The same answer with its body gzip-compressed and the header that says
  // so; inflating it gives `clair.corpsComplet()` byte for byte.
  [[nodiscard]] http::ReponseHttp compresser(const http::ReponseHttp &clair);

private:
  struct Morceau {
    std::weak_ptr<const std::string> source;
    const std::string *adresse = nullptr;
    std::shared_ptr<const std::string> deflate;
    std::uint32_t crc = 0;
  };
  // Raw deflate of one shared piece, taken from the cache or made now.
  Morceau morceau(const std::shared_ptr<const std::string> &clair)
      REQUIRES(mutex_);

  // Held while a piece is compressed: one does it.
  Mutex mutex_;
  std::vector<Morceau> morceaux_ GUARDED_BY(mutex_);
};

} // namespace kalvor::lan
