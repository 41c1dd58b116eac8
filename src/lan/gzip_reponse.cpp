#include "lan/gzip_reponse.h"

#include "lan/texte.h"

#include <algorithm>
#include <zlib.h>

namespace kalvor::lan {
namespace {

// Old pieces (earlier revisions) are dropped past this many.
constexpr std::size_t MORCEAUX_GARDES = 8;
// zlib's default: the whole snapshot compresses about tenfold.
constexpr int NIVEAU = Z_DEFAULT_COMPRESSION;

// A deflate stream of its own, ended by a sync flush: it is byte-aligned,
// has no final block and refers to nothing before it, so such pieces put
// end to end form one valid stream.
std::string deflateBrut(std::string_view texte) {
  z_stream z{};
  if (deflateInit2(&z, NIVEAU, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  std::string sortie(deflateBound(&z, static_cast<uLong>(texte.size())) + 16,
                     '\0');
  z.next_in =
      reinterpret_cast<Bytef *>(const_cast<char *>(texte.data())); // NOLINT
  z.avail_in = static_cast<uInt>(texte.size());
  std::size_t ecrits = 0;
  int code = Z_OK;
  do {
    if (ecrits == sortie.size()) {
      sortie.resize(sortie.size() * 2);
    }
    z.next_out = reinterpret_cast<Bytef *>(sortie.data() + ecrits); // NOLINT
    z.avail_out = static_cast<uInt>(sortie.size() - ecrits);
    code = deflate(&z, Z_SYNC_FLUSH);
    ecrits = sortie.size() - z.avail_out;
  } while (code == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  deflateEnd(&z);
  sortie.resize(ecrits);
  return sortie;
}

std::uint32_t crcDe(std::string_view texte) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(texte.data()), // NOLINT
            static_cast<uInt>(texte.size())));
}

void ajouterLe32(std::string &sortie, std::uint64_t valeur) {
  for (int i = 0; i < 4; ++i) {
    sortie += static_cast<char>((valeur >> (8 * i)) & 0xFFU);
  }
}

} // namespace

bool accepteGzip(std::string_view encodagesAcceptes) {
  std::size_t debut = 0;
  while (debut <= encodagesAcceptes.size()) {
    std::size_t fin = encodagesAcceptes.find(',', debut);
    if (fin == std::string_view::npos) {
      fin = encodagesAcceptes.size();
    }
    const std::string_view element =
        encodagesAcceptes.substr(debut, fin - debut);
    const std::size_t pointVirgule = element.find(';');
    const std::string nom = enMinusculesAscii(rogner(element.substr(
        0, pointVirgule == std::string_view::npos ? element.size()
                                                  : pointVirgule)));
    if (nom == "gzip" || nom == "*") {
      bool nul = false;
      if (pointVirgule != std::string_view::npos) {
        const std::string parametre =
            enMinusculesAscii(rogner(element.substr(pointVirgule + 1)));
        if (parametre.starts_with("q=")) {
          const std::string_view poids = std::string_view(parametre).substr(2);
          nul = !poids.empty() &&
                poids.find_first_not_of("0.") == std::string_view::npos;
        }
      }
      if (!nul) {
        return true;
      }
    }
    debut = fin + 1;
  }
  return false;
}

CompresseurGzip::Morceau
CompresseurGzip::morceau(const std::shared_ptr<const std::string> &clair) {
  // Called with mutex_ held.
  for (const auto &m : morceaux_) {
    if (m.adresse == clair.get() && m.source.lock() == clair) {
      return m;
    }
  }
  std::erase_if(morceaux_, [](const Morceau &m) { return m.source.expired(); });
  if (morceaux_.size() >= MORCEAUX_GARDES) {
    morceaux_.erase(morceaux_.begin());
  }
  Morceau m{clair, clair.get(),
            std::make_shared<const std::string>(deflateBrut(*clair)),
            crcDe(*clair)};
  morceaux_.push_back(m);
  return m;
}

http::ReponseHttp CompresseurGzip::compresser(const http::ReponseHttp &clair) {
  // Header: magic, deflate, no flags, no time, no extra flags, unknown OS.
  static const std::string ENTETE("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff",
                                  10);
  http::ReponseHttp gz{clair.code,
                       clair.typeContenu,
                       ENTETE,
                       {},
                       clair.entetesEnPlus + "Content-Encoding: gzip\r\n"};
  gz.corps += deflateBrut(clair.corps);
  std::uint32_t crc = crcDe(clair.corps);
  std::uint64_t longueur = clair.corps.size();
  {
    Verrou verrou(mutex_);
    for (const auto &piece : clair.suite) {
      if (!piece || piece->empty()) {
        continue;
      }
      const Morceau m = morceau(piece);
      gz.suite.push_back(m.deflate);
      crc = static_cast<std::uint32_t>(
          crc32_combine(crc, m.crc, static_cast<z_off_t>(piece->size())));
      longueur += piece->size();
    }
  }
  // An empty final block with fixed codes ends the stream, then the
  // checksum and the length (modulo 2^32) of the plain body.
  std::string fin("\x03\x00", 2);
  ajouterLe32(fin, crc);
  ajouterLe32(fin, longueur & 0xFFFFFFFFU);
  gz.suite.push_back(std::make_shared<const std::string>(std::move(fin)));
  return gz;
}

} // namespace kalvor::lan
