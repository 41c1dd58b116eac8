/*
 * Parses the head of an HTTP request into a request structure or a refusal code, and builds the
 * text of responses. finEntetes tells where the head ends; analyserEntetes reads it line by line
 * and yields the fields kept, the body length and whether the connection may stay open. The other
 * way, enteteReponse writes the head of a ReponseHttp and serialiserReponse can add the body,
 * while statutPour and reponseRefus express failures as statuses and JSON. The functions share no
 * state: parsing moves views over the given text and copies what it keeps.
 */
#include "http/message.h"

#include "commun/texte_ascii.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace kalvor::http {
namespace {

bool estBlanc(char c) { return c == ' ' || c == '\t'; }

// The shared rogner also strips CR and LF by default; fixing the set here leaves such bytes inside
// a header value.
std::string_view rogner(std::string_view texte) {
  return kalvor::rogner(texte, BLANCS_HTTP);
}

// Whitespace-separated tokens of the request line.
std::string_view prochainJeton(std::string_view &ligne) {
  while (!ligne.empty() && estBlanc(ligne.front())) {
    ligne.remove_prefix(1);
  }
  std::size_t n = 0;
  while (n < ligne.size() && !estBlanc(ligne[n])) {
    ++n;
  }
  const std::string_view jeton = ligne.substr(0, n);
  // Shortening the caller's view is what makes successive calls return successive tokens: "GET /a
  // HTTP/1.1" gives "GET", "/a", "HTTP/1.1", then empty views.
  ligne.remove_prefix(n);
  return jeton;
}

// True when the comma-separated list holds `jeton` (case ignored).
bool listeContient(std::string_view liste, std::string_view jeton) {
  while (!liste.empty()) {
    const std::size_t virgule = liste.find(',');
    // Only the list item is folded, so `jeton` must be passed in lower case.
    if (minusculesAscii(rogner(liste.substr(0, virgule))) == jeton) {
      return true;
    }
    if (virgule == std::string_view::npos) {
      break;
    }
    liste.remove_prefix(virgule + 1);
  }
  return false;
}

// Lines are cut at LF, so a CRLF ending leaves its CR here. At most one is removed, and a line
// ended by LF alone passes unchanged.
std::string_view sansCrFinal(std::string_view ligne) {
  if (!ligne.empty() && ligne.back() == '\r') {
    ligne.remove_suffix(1);
  }
  return ligne;
}

} // namespace

std::optional<std::size_t> finEntetes(std::string_view tampon) {
  const std::size_t position = tampon.find("\r\n\r\n");
  if (position == std::string_view::npos) {
    return std::nullopt;
  }
  // The four bytes of the blank line belong to the head: "GET / HTTP/1.1" followed by them gives
  // 14 + 4 = 18, the offset of the first body byte.
  return position + 4;
}

// Digits only: "+5", "5, 5" and an empty value all give nothing.
std::optional<std::size_t> lireLongueurContenu(std::string_view valeur) {
  if (valeur.empty()) {
    return std::nullopt;
  }
  std::size_t total = 0;
  constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();
  for (const char c : valeur) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    // The limit is tested before multiplying, so the sum cannot wrap. Were MAX 255, a total of 25
    // would accept the digit 5 (25 is not over 250 / 10) but saturate on 6 (25 is over 249 / 10 =
    // 24).
    const auto chiffre = static_cast<std::size_t>(c - '0');
    // Saturates: any absurd length is simply over every cap.
    total = total > (MAX - chiffre) / 10 ? MAX : total * 10 + chiffre;
  }
  return total;
}

std::variant<EnteteRequete, RefusEntete>
analyserEntetes(std::string_view entetes) {
  std::size_t finLigne = entetes.find('\n');
  std::string_view ligne = sansCrFinal(entetes.substr(0, finLigne));
  // These three calls must keep their order, as each consumes its token. A missing version is not
  // refused; it only prevents keeping the connection.
  const std::string_view methode = prochainJeton(ligne);
  const std::string_view cible = prochainJeton(ligne);
  const std::string_view version = prochainJeton(ligne);
  if (methode.empty() || cible.empty()) {
    return RefusEntete{400};
  }
  EnteteRequete resultat;
  // Both wishes are gathered over the whole head, since Connection may be repeated, and weighed
  // after the loop: "close" beats "keep-alive", HTTP/1.1 stays open by default and HTTP/1.0 only
  // on request.
  bool demandeFermeture = false;
  bool demandeMaintien = false;
  resultat.requete.methode = std::string(methode);
  // Only the first "?" splits: "/a?b?c" gives the path "/a" and the query "b?c".
  const std::size_t interrogation = cible.find('?');
  resultat.requete.chemin = std::string(cible.substr(0, interrogation));
  if (interrogation != std::string_view::npos) {
    resultat.requete.requete = std::string(cible.substr(interrogation + 1));
  }
  std::optional<std::size_t> longueur;
  // Each turn drops the line just read, the request line first. The loop ends at the blank line or
  // when no LF is left.
  while (finLigne != std::string_view::npos) {
    entetes.remove_prefix(finLigne + 1);
    finLigne = entetes.find('\n');
    ligne = sansCrFinal(entetes.substr(0, finLigne));
    if (ligne.empty()) {
      break;
    }
    // A folded line could smuggle a header past a proxy that unfolds
    // differently; HTTP/1.1 servers refuse them.
    if (estBlanc(ligne.front())) {
      return RefusEntete{400};
    }
    // The first colon ends the name, so "Host: a:80" keeps "a:80" as its value.
    const std::size_t deuxPoints = ligne.find(':');
    if (deuxPoints == std::string_view::npos) {
      return RefusEntete{400};
    }
    const std::string nom = minusculesAscii(ligne.substr(0, deuxPoints));
    const std::string_view valeur = rogner(ligne.substr(deuxPoints + 1));
    if (nom == "authorization") {
      // The last occurrence wins, including one that carries no bearer.
      resultat.requete.jeton.clear();
      if (valeur.size() > 6 &&
          (valeur.starts_with("Bearer ") || valeur.starts_with("bearer "))) {
        resultat.requete.jeton = std::string(rogner(valeur.substr(7)));
      }
    } else if (nom == "content-length") {
      const auto lue = lireLongueurContenu(valeur);
      // A repeated length is accepted if the numbers agree ("5" and "05" do); two different ones
      // would leave the end of the body ambiguous.
      if (!lue || (longueur && *longueur != *lue)) {
        return RefusEntete{400};
      }
      longueur = lue;
    } else if (nom == "transfer-encoding") {
      // Bodies are framed by Content-Length only.
      return RefusEntete{400};
    } else if (nom == "host") {
      resultat.requete.hote = std::string(valeur);
    } else if (nom == "cookie") {
      resultat.requete.cookie = std::string(valeur);
    } else if (nom == "connection") {
      demandeFermeture = demandeFermeture || listeContient(valeur, "close");
      demandeMaintien = demandeMaintien || listeContient(valeur, "keep-alive");
    } else if (nom == "accept-encoding") {
      resultat.requete.encodagesAcceptes = std::string(valeur);
    } else if (nom == "origin") {
      resultat.requete.origine = std::string(valeur);
    } else if (nom == "sec-fetch-site") {
      resultat.requete.siteRequete = minusculesAscii(valeur);
    } else if (nom == "content-type") {
      resultat.requete.typeContenu = std::string(valeur);
    } else if (nom == "if-none-match") {
      resultat.requete.validateursConnus = std::string(valeur);
    }
  }
  // No Content-Length means no body. A saturated length passes through as it is: no cap is applied
  // here.
  resultat.longueurCorps = longueur.value_or(0);
  // Anything older or unknown is answered once and closed.
  resultat.garderConnexion =
      !demandeFermeture &&
      (version == "HTTP/1.1" || (version == "HTTP/1.0" && demandeMaintien));
  return resultat;
}

std::string_view phraseRaison(int code) {
  switch (code) {
  case 200:
    return "OK";
  case 204:
    return "No Content";
  case 303:
    return "See Other";
  case 304:
    return "Not Modified";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 413:
    return "Payload Too Large";
  case 421:
    return "Misdirected Request";
  case 429:
    return "Too Many Requests";
  case 431:
    return "Request Header Fields Too Large";
  case 503:
    return "Service Unavailable";
  default:
    // A status without its own case takes this phrase too, so a new code needs an entry above.
    return "Internal Server Error";
  }
}

// Content-Length comes from this sum, so it must count exactly what corpsComplet joins. The pieces
// of `suite` are dereferenced unchecked and must not be null.
std::size_t ReponseHttp::longueurCorps() const {
  std::size_t total = corps.size();
  for (const auto &morceau : suite) {
    total += morceau->size();
  }
  return total;
}

std::string ReponseHttp::corpsComplet() const {
  std::string tout;
  tout.reserve(longueurCorps());
  tout += corps;
  for (const auto &morceau : suite) {
    tout += *morceau;
  }
  return tout;
}

std::string enteteReponse(const ReponseHttp &reponse, bool garderConnexion) {
  std::string sortie;
  sortie.reserve(160 + reponse.entetesEnPlus.size());
  sortie += "HTTP/1.1 ";
  sortie += std::to_string(reponse.code);
  sortie += ' ';
  sortie += phraseRaison(reponse.code);
  sortie += "\r\nContent-Type: ";
  sortie += reponse.typeContenu;
  // A 304 has no body whatever its length says, and a length there would
  // have to be that of the full answer it stands for: none is sent.
  if (reponse.code != 304) {
    sortie += "\r\nContent-Length: ";
    sortie += std::to_string(reponse.longueurCorps());
  }
  sortie += garderConnexion
                ? "\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n"
                : "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  // Extra headers must be complete lines, each ended by CRLF: the CRLF added next is the blank
  // line that closes the head.
  sortie += reponse.entetesEnPlus;
  sortie += "\r\n";
  return sortie;
}

std::string serialiserReponse(const ReponseHttp &reponse, bool avecCorps) {
  // The head announces the full body length even when the body is left out, as an answer to HEAD
  // does.
  std::string sortie = enteteReponse(reponse);
  if (avecCorps) {
    sortie += reponse.corpsComplet();
  }
  return sortie;
}

ReponseHttp reponseTexte(int code, std::string corps) {
  return ReponseHttp{code, std::string(TYPE_TEXTE), std::move(corps), {}, {}};
}

// The first pair with that exact name wins, and only its first "=" splits: "b" in "a=1; b=x=y"
// gives "x=y". A missing cookie and an empty one both give an empty text.
std::string valeurCookie(std::string_view entete, std::string_view nom) {
  while (!entete.empty()) {
    const std::size_t fin = entete.find(';');
    std::string_view paire = rogner(entete.substr(0, fin));
    const std::size_t egal = paire.find('=');
    if (egal != std::string_view::npos &&
        rogner(paire.substr(0, egal)) == nom) {
      return std::string(rogner(paire.substr(egal + 1)));
    }
    if (fin == std::string_view::npos) {
      break;
    }
    entete.remove_prefix(fin + 1);
  }
  return {};
}

std::string corpsRefus(std::string_view message) {
  // By default dump throws on invalid UTF-8; with `replace`, a message holding such bytes still
  // produces a JSON refusal.
  return nlohmann::json{{"ok", false}, {"erreur", message}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReponseHttp reponseRefus(int code, std::string_view message) {
  return ReponseHttp{code, std::string(TYPE_JSON), corpsRefus(message), {}, {}};
}

int statutPour(Genre genre) {
  switch (genre) {
  case Genre::EntreeInvalide:
    return 400;
  case Genre::Refus:
    return 401;
  case Genre::Interdit:
    return 403;
  case Genre::Introuvable:
    return 404;
  case Genre::Conflit:
    return 409;
  case Genre::EchecSysteme:
    break;
  }
  return 500;
}

} // namespace kalvor::http
