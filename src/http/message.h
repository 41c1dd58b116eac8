// HTTP/1.1 framing shared by the LAN server and the browser-mode bridge:
// request head parsing with its limits, response bytes, reason phrases.
// Pure functions, so the parser is tested and fuzzed without sockets.
#pragma once

#include "commun/resultat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvor::http {

constexpr std::size_t TAILLE_BLOC_LECTURE_OCTETS = 16384;
// Beyond this many bytes without the blank line, the head is refused (431).
constexpr std::size_t TAILLE_MAX_ENTETES_OCTETS = 65535;

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view TYPE_TEXTE = "text/plain";
inline constexpr std::string_view TYPE_HTML = "text/html; charset=utf-8";

struct RequeteHttp {
  std::string methode;
  std::string chemin;
  std::string requete; // the query, without "?"
  std::string jeton;   // the Bearer credential, "" when none
  std::string corps;
  std::string hote;              // the Host header
  std::string cookie;            // the Cookie header as sent
  std::string encodagesAcceptes; // the Accept-Encoding header as sent
  std::string origine;           // the Origin header ("" when absent)
  std::string siteRequete;       // the Sec-Fetch-Site header, lower case
  std::string typeContenu;       // the Content-Type header as sent
  // Filled by the server from the connection, never from a header: the
  // peer's IPv4 address, and the local "address:port" the peer dialled.
  std::string adresseClient;
  std::string adresseLocale;
  std::string validateursConnus; // the If-None-Match header as sent
};

struct EnteteRequete {
  RequeteHttp requete; // without its body yet
  std::size_t longueurCorps = 0;
  // The client lets the connection carry a further request: HTTP/1.1
  // unless it says "Connection: close", HTTP/1.0 only when it says
  // "Connection: keep-alive".
  bool garderConnexion = false;
};

// A head that cannot be served, and the status that says why.
struct RefusEntete {
  int code = 400;
};

struct ReponseHttp {
  ReponseHttp() = default;
  ReponseHttp(int c, std::string type, std::string texte,
              std::vector<std::shared_ptr<const std::string>> morceaux = {},
              std::string entetes = {})
      : code(c), typeContenu(std::move(type)), corps(std::move(texte)),
        suite(std::move(morceaux)), entetesEnPlus(std::move(entetes)) {}

  int code = 200;
  std::string typeContenu;
  std::string corps;
  // Shared pieces that follow `corps` in the body (cached serialisations
  // sent as they are, without copying them per request).
  std::vector<std::shared_ptr<const std::string>> suite;
  // Further header lines, each ended by CR LF (policy, cookie, location).
  std::string entetesEnPlus;

  [[nodiscard]] std::size_t longueurCorps() const;
  // The whole body in one text (tests and the fuzz target).
  [[nodiscard]] std::string corpsComplet() const;
};

// Position just after the CR LF CR LF that ends the head, if present.
[[nodiscard]] std::optional<std::size_t> finEntetes(std::string_view tampon);

// Parses the head (request line and headers, up to the blank line).
// Refused with 400: no method or target, a header line without ":", a
// folded line (obsolete continuation), any Transfer-Encoding, a
// Content-Length that is not plain digits or that differs between two
// headers. A length is never clamped: the server compares it with its cap.
[[nodiscard]] std::variant<EnteteRequete, RefusEntete>
analyserEntetes(std::string_view entetes);

// Plain decimal digits, saturating at SIZE_MAX; nothing for anything else.
[[nodiscard]] std::optional<std::size_t>
lireLongueurContenu(std::string_view valeur);

[[nodiscard]] std::string_view phraseRaison(int code);

// Status line, the headers and the blank line; Content-Length counts the
// whole body, also for HEAD. The Connection header says whether the server
// keeps the connection after this answer.
[[nodiscard]] std::string enteteReponse(const ReponseHttp &reponse,
                                        bool garderConnexion = false);
// The head and the body unless `avecCorps` is false; the connection closes.
[[nodiscard]] std::string serialiserReponse(const ReponseHttp &reponse,
                                            bool avecCorps);

[[nodiscard]] ReponseHttp reponseTexte(int code, std::string corps);

// The French refusal every server and the bridge answer with:
// {"erreur": message, "ok": false}, compact, members in name order; text
// that is not UTF-8 is repaired rather than refused.
[[nodiscard]] std::string corpsRefus(std::string_view message);
// That body as JSON with `code`.
[[nodiscard]] ReponseHttp reponseRefus(int code, std::string_view message);
// The status that tells a client a failure of this kind: 400, 401, 403,
// 404, 409, or 500 for a failure of the system.
[[nodiscard]] int statutPour(Genre genre);
// A failed step's refusal, its status from its kind.
template <typename T>
[[nodiscard]] ReponseHttp reponseRefus(const Resultat<T> &echec) {
  return reponseRefus(statutPour(echec.genre()), echec.erreur());
}

// Value of cookie `nom` in a Cookie header; "" when absent.
[[nodiscard]] std::string valeurCookie(std::string_view entete,
                                       std::string_view nom);

} // namespace kalvor::http
