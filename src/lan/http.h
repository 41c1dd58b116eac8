// HTTP/1.1 framing of the LAN server: request head parsing, limits, response
// bytes. One request per connection; pure functions so the parser can be
// exercised without sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::lan {

constexpr std::size_t TAILLE_BLOC_LECTURE_OCTETS = 4096;
constexpr std::size_t TAILLE_MAX_ENTETES_OCTETS = 65535;
constexpr std::size_t TAILLE_MAX_CORPS_OCTETS = 4194304;
constexpr int DELAI_LECTURE_MS = 5000;
constexpr int DELAI_ECRITURE_MS = 5000;

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view TYPE_TEXTE = "text/plain";
inline constexpr std::string_view TYPE_HTML = "text/html; charset=utf-8";

struct RequeteHttp {
  std::string methode;
  std::string chemin;
  std::string requete;
  std::string jeton;
  std::string corps;
};

struct EnteteRequete {
  RequeteHttp requete; // without its body yet
  std::size_t longueurCorps = 0;
};

struct ReponseHttp {
  int code = 200;
  std::string typeContenu;
  std::string corps;
  // Shared pieces that follow `corps` in the body (cached serialisations
  // sent as they are, without copying them per request).
  std::vector<std::shared_ptr<const std::string>> suite;

  [[nodiscard]] std::size_t longueurCorps() const;
  // The whole body in one text (tests and the fuzz target).
  [[nodiscard]] std::string corpsComplet() const;
};

// Position just after the CR LF CR LF that ends the head, if present.
[[nodiscard]] std::optional<std::size_t> finEntetes(std::string_view tampon);

// Parses the head (request line and headers, up to the blank line). Nothing
// when the request line lacks a method or a target.
[[nodiscard]] std::optional<EnteteRequete>
analyserEntetes(std::string_view entetes);

// Content-Length rule: digits with an optional "+", anything else is 0,
// capped at TAILLE_MAX_CORPS_OCTETS.
[[nodiscard]] std::size_t lireLongueurContenu(std::string_view valeur);

[[nodiscard]] std::string_view phraseRaison(int code);
[[nodiscard]] std::string_view typeContenuPour(std::string_view chemin);

// Status line, the four headers and the blank line; Content-Length counts
// the whole body, also for HEAD.
[[nodiscard]] std::string enteteReponse(const ReponseHttp &reponse);
// The head and the body unless `avecCorps` is false.
[[nodiscard]] std::string serialiserReponse(const ReponseHttp &reponse,
                                            bool avecCorps);

[[nodiscard]] ReponseHttp reponseTexte(int code, std::string corps);

} // namespace kalvor::lan
