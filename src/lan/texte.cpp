/*
 * Turns text and JSON from outside into forms the rest of the program can use, answering odd input
 * with a fallback value. Case folding, UTF-8 repair and cutting to a length all walk the text with
 * one validator, which gives the size of the sequence at a position or 0, and each handles that 0
 * its own way. Query lookup cuts the raw query into pieces first and decodes just the value it
 * returns. The JSON readers check the type before they read, since the library throws on a
 * mismatch. No state is kept between calls.
 */
#include "lan/texte.h"

#include "commun/temps_constant.h"

#include <array>
#include <cmath>
#include <ctime>

namespace kalvor::lan {
namespace {

// Gives -1 for anything but a hex digit; decoderPourcent relies on that sign to tell a real escape
// from a plain "%".
int valeurHex(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Length of the valid UTF-8 sequence starting at `i`, 0 when invalid.
std::size_t longueurSequence(std::string_view s, std::size_t i) {
  const auto octet = [&](std::size_t k) {
    return static_cast<unsigned char>(s[k]);
  };
  const unsigned char c = octet(i);
  if (c < 0x80) {
    return 1;
  }
  std::size_t n = 0;
  // Bounds of the second byte, narrowed below for four lead bytes: E0 and F0 would otherwise allow
  // overlong forms, ED the surrogates, F4 points above U+10FFFF. E0 80 80 is refused because 80 is
  // below A0.
  unsigned char min2 = 0x80;
  unsigned char max2 = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) {
      min2 = 0xA0;
    } else if (c == 0xED) {
      max2 = 0x9F;
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) {
      min2 = 0x90;
    } else if (c == 0xF4) {
      max2 = 0x8F;
    }
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a text cut in
  // mid-sequence.
  if (i + n > s.size()) {
    return 0;
  }
  if (octet(i + 1) < min2 || octet(i + 1) > max2) {
    return 0;
  }
  for (std::size_t k = 2; k < n; ++k) {
    if ((octet(i + k) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return n;
}

void ajouterUtf8(std::string &sortie, std::uint32_t point) {
  if (point < 0x80) {
    sortie += static_cast<char>(point);
  } else if (point < 0x800) {
    sortie += static_cast<char>(0xC0 | (point >> 6));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    sortie += static_cast<char>(0xE0 | (point >> 12));
    sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::uint32_t minusculeLatine(std::uint32_t p) {
  if (p >= 'A' && p <= 'Z') {
    return p + 32;
  }
  // U+00D7 is the multiplication sign, in the midst of the capitals.
  if (p >= 0xC0 && p <= 0xDE && p != 0xD7) {
    return p + 32;
  }
  // Latin Extended-A pairs capitals at even code points, except the
  // stretch U+0139..U+0148 and U+0179..U+017E that pairs them at odd ones.
  if ((p >= 0x139 && p <= 0x148) || (p >= 0x179 && p <= 0x17E)) {
    // U+0139 gives U+013A, while U+013A stays. This test must precede the even one, which would
    // turn U+013A into U+013B, another capital.
    return (p % 2 == 1) ? p + 1 : p;
  }
  // U+0130 has no partner at the next point, and U+0138 is a small letter already.
  if (p >= 0x100 && p <= 0x177 && p != 0x130 && p != 0x138 && p % 2 == 0) {
    return p + 1;
  }
  // The small form of U+0178 lies back in Latin-1, so no offset rule reaches it.
  if (p == 0x178) {
    return 0xFF;
  }
  return p;
}

} // namespace

std::string enMinuscules(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size());
  std::size_t i = 0;
  while (i < texte.size()) {
    const std::size_t n = longueurSequence(texte, i);
    const auto c = static_cast<unsigned char>(texte[i]);
    if (n == 1) {
      sortie += static_cast<char>(minusculeLatine(c));
    } else if (n == 2) {
      const std::uint32_t point =
          ((c & 0x1Fu) << 6) |
          (static_cast<unsigned char>(texte[i + 1]) & 0x3Fu);
      ajouterUtf8(sortie, minusculeLatine(point));
    } else if (n == 0) {
      // An invalid byte is kept as it is and the walk resumes at the next one, so the output has
      // the same length in bytes as the input.
      sortie += texte[i];
      i += 1;
      continue;
    } else {
      sortie.append(texte.substr(i, n));
    }
    i += n;
  }
  return sortie;
}

std::string reparerUtf8(std::string_view octets) {
  std::string sortie;
  sortie.reserve(octets.size());
  std::size_t i = 0;
  while (i < octets.size()) {
    const std::size_t n = longueurSequence(octets, i);
    if (n == 0) {
      // One mark for each rejected byte, not for each broken sequence: E2 82 41 becomes two marks
      // and "A". The result can thus outgrow the reserved size.
      sortie += "\xEF\xBF\xBD";
      i += 1;
    } else {
      sortie.append(octets.substr(i, n));
      i += n;
    }
  }
  return sortie;
}

std::string premiersCaracteres(std::string_view texte, std::size_t n) {
  std::size_t i = 0;
  std::size_t compte = 0;
  while (i < texte.size() && compte < n) {
    const std::size_t l = longueurSequence(texte, i);
    // An invalid byte counts as one character, which also keeps the loop moving. The cut never
    // falls inside a valid sequence.
    i += (l == 0 ? 1 : l);
    ++compte;
  }
  return std::string(texte.substr(0, i));
}

std::string decoderPourcent(std::string_view valeur) {
  std::string sortie;
  sortie.reserve(valeur.size());
  for (std::size_t i = 0; i < valeur.size(); ++i) {
    const char c = valeur[i];
    if (c == '+') {
      sortie += ' ';
    } else if (c == '%' && i + 2 < valeur.size() &&
               valeurHex(valeur[i + 1]) >= 0 && valeurHex(valeur[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". Decoding is done once, so "%2541" gives "%41", and the
      // bytes produced may not be valid UTF-8.
      sortie += static_cast<char>(valeurHex(valeur[i + 1]) * 16 +
                                  valeurHex(valeur[i + 2]));
      i += 2;
    } else {
      sortie += c;
    }
  }
  return sortie;
}

std::string valeurRequete(std::string_view requete, std::string_view cle) {
  while (true) {
    const std::size_t fin = requete.find('&');
    const std::string_view morceau = requete.substr(0, fin);
    const std::size_t egal = morceau.find('=');
    const std::string_view nom = morceau.substr(0, egal);
    // The name is compared undecoded, so an escaped spelling of the key does not match. A piece
    // without "=" is all name and reads as empty, just like an absent key.
    if (nom == cle) {
      return egal == std::string_view::npos
                 ? std::string()
                 : decoderPourcent(morceau.substr(egal + 1));
    }
    if (fin == std::string_view::npos) {
      return {};
    }
    requete.remove_prefix(fin + 1);
  }
}

bool empreintesEgales(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && egauxTempsConstant(a, b);
}

std::string horodatageIso(std::int64_t millisecondes) {
  // Also keeps the remainder by 1000 from being negative in the milliseconds field. 1500 gives
  // 1970-01-01T00:00:01.500Z.
  if (millisecondes < 0) {
    millisecondes = 0;
  }
  const std::time_t secondes = static_cast<std::time_t>(millisecondes / 1000);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &secondes); // the C runtime's reentrant form
#else
  gmtime_r(&secondes, &utc);
#endif
  std::array<char, 96> tampon{};
  std::snprintf(tampon.data(), tampon.size(),
                "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, static_cast<int>(millisecondes % 1000));
  return std::string(tampon.data());
}

std::string ecrireJson(const nlohmann::json &valeur) {
  // The library's default handler throws on invalid UTF-8; this one writes U+FFFD instead.
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool texteEgal(const nlohmann::json &objet, std::string_view cle,
               std::string_view valeur) {
  if (!objet.is_object()) {
    return false;
  }
  const auto it = objet.find(cle);
  return it != objet.end() && it->is_string() &&
         it->get_ref<const std::string &>() == valeur;
}

std::string texteDe(const nlohmann::json &objet, std::string_view cle) {
  if (!objet.is_object()) {
    return {};
  }
  const auto it = objet.find(cle);
  if (it == objet.end() || !it->is_string()) {
    return {};
  }
  return it->get<std::string>();
}

bool vraiDans(const nlohmann::json &objet, std::string_view cle) {
  if (!objet.is_object()) {
    return false;
  }
  const auto it = objet.find(cle);
  return it != objet.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::uint64_t> entierPositif(const nlohmann::json &valeur) {
  // Tested first because is_number_integer is also true for unsigned values, and reading a large
  // one as signed would change it.
  if (valeur.is_number_unsigned()) {
    const auto v = valeur.get<std::uint64_t>();
    return v <= ENTIER_JSON_MAX ? std::optional(v) : std::nullopt;
  }
  if (valeur.is_number_integer()) {
    const auto v = valeur.get<std::int64_t>();
    return v >= 0 ? std::optional(static_cast<std::uint64_t>(v)) : std::nullopt;
  }
  if (valeur.is_number_float()) {
    const double v = valeur.get<double>();
    // The range is checked before the cast, which is undefined for a value that does not fit. 3.0
    // gives 3; 3.5 differs from its floor and gives nothing.
    if (std::isfinite(v) && v >= 0 &&
        v <= static_cast<double>(ENTIER_JSON_MAX) && std::floor(v) == v) {
      return static_cast<std::uint64_t>(v);
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> entierPositifDans(const nlohmann::json &objet,
                                               std::string_view cle) {
  if (!objet.is_object()) {
    return std::nullopt;
  }
  const auto it = objet.find(cle);
  if (it == objet.end()) {
    return std::nullopt;
  }
  return entierPositif(*it);
}

} // namespace kalvor::lan
