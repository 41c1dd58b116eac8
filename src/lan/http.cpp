/*
 * Turns the raw bytes of a request head into a structured request and a response into the bytes to
 * send, without touching sockets or shared state. On the way in, finEntetes tells whether the head
 * has fully arrived, then analyserEntetes extracts the method, path, query, bearer token and
 * expected body length. On the way out, enteteReponse builds the head from the code, type and
 * total body size, and serialiserReponse appends the body pieces in order.
 */
#include "lan/http.h"

#include "lan/texte.h"

namespace kalvor::lan {
namespace {

bool estBlanc(char c) { return c == ' ' || c == '\t'; }

// Whitespace-separated tokens of the request line.
std::string_view prochainJeton(std::string_view &ligne) {
  // Skipping leading blanks here lets the separator left behind by the previous call, even a run
  // of several, be consumed. Once the line is exhausted the token comes back empty, which
  // analyserEntetes uses to detect a missing method or target.
  while (!ligne.empty() && estBlanc(ligne.front())) {
    ligne.remove_prefix(1);
  }
  std::size_t n = 0;
  while (n < ligne.size() && !estBlanc(ligne[n])) {
    ++n;
  }
  const std::string_view jeton = ligne.substr(0, n);
  ligne.remove_prefix(n);
  return jeton;
}

// Lines are cut at LF alone, so the CR of a CR LF pair is still attached; a line ended by a bare
// LF passes through unchanged.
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
  // The four bytes of the terminator count as head: for "GET / HTTP/1.1\r\n\r\n" the match is at
  // 14 and the result is 18, where the body starts.
  return position + 4;
}

std::size_t lireLongueurContenu(std::string_view valeur) {
  if (!valeur.empty() && valeur.front() == '+') {
    valeur.remove_prefix(1);
  }
  if (valeur.empty()) {
    return 0;
  }
  std::size_t total = 0;
  // The loop runs to the end even after saturation, so a stray character late in a long number
  // still gives 0. With "41943050", total reaches 4194305 after seven digits, stops growing, and
  // the cap 4194304 is returned.
  for (const char c : valeur) {
    if (c < '0' || c > '9') {
      return 0;
    }
    // Saturates instead of overflowing on absurdly long digit strings.
    if (total <= TAILLE_MAX_CORPS_OCTETS) {
      total = total * 10 + static_cast<std::size_t>(c - '0');
    }
  }
  return total > TAILLE_MAX_CORPS_OCTETS ? TAILLE_MAX_CORPS_OCTETS : total;
}

std::optional<EnteteRequete> analyserEntetes(std::string_view entetes) {
  std::size_t finLigne = entetes.find('\n');
  std::string_view ligne = sansCrFinal(entetes.substr(0, finLigne));
  const std::string_view methode = prochainJeton(ligne);
  const std::string_view cible = prochainJeton(ligne);
  if (methode.empty() || cible.empty()) {
    return std::nullopt;
  }
  EnteteRequete resultat;
  resultat.requete.methode = std::string(methode);
  // Only the first "?" splits the target: "/a?b=1?c" gives the path "/a" and the query "b=1?c".
  // Without one, substr takes the whole target and the query stays empty.
  const std::size_t interrogation = cible.find('?');
  resultat.requete.chemin = std::string(cible.substr(0, interrogation));
  if (interrogation != std::string_view::npos) {
    resultat.requete.requete = std::string(cible.substr(interrogation + 1));
  }

  // finLigne is relative to the current start of entetes, so it must be searched again after each
  // remove_prefix. The loop ends at the blank line or when no LF is left; a line without a colon
  // is skipped, not treated as an error.
  while (finLigne != std::string_view::npos) {
    entetes.remove_prefix(finLigne + 1);
    finLigne = entetes.find('\n');
    ligne = sansCrFinal(entetes.substr(0, finLigne));
    if (ligne.empty()) {
      break;
    }
    const std::size_t deuxPoints = ligne.find(':');
    if (deuxPoints == std::string_view::npos) {
      continue;
    }
    const std::string nom = enMinusculesAscii(ligne.substr(0, deuxPoints));
    const std::string_view valeur = rogner(ligne.substr(deuxPoints + 1));
    if (nom == "authorization") {
      // The last occurrence wins, including one that carries no bearer.
      resultat.requete.jeton.clear();
      if (valeur.size() > 6 &&
          (valeur.starts_with("Bearer ") || valeur.starts_with("bearer "))) {
        resultat.requete.jeton = std::string(rogner(valeur.substr(7)));
      }
    } else if (nom == "content-length") {
      resultat.longueurCorps = lireLongueurContenu(valeur);
    }
  }
  return resultat;
}

std::string_view phraseRaison(int code) {
  switch (code) {
  case 200:
    return "OK";
  case 204:
    return "No Content";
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
  case 409:
    return "Conflict";
  default:
    return "Internal Server Error";
  }
}

std::string_view typeContenuPour(std::string_view chemin) {
  const std::size_t barre = chemin.rfind('/');
  const std::string_view nom =
      barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  // The dot is looked for in the last path segment only, so "/v1.2/app" has no extension, while
  // "/app.min.js" gives ".js".
  const std::size_t point = nom.rfind('.');
  if (point == std::string_view::npos) {
    return "application/octet-stream";
  }
  const std::string extension = enMinusculesAscii(nom.substr(point));
  if (extension == ".html") {
    return TYPE_HTML;
  }
  if (extension == ".js" || extension == ".mjs") {
    return "application/javascript; charset=utf-8";
  }
  if (extension == ".css") {
    return "text/css; charset=utf-8";
  }
  if (extension == ".svg") {
    return "image/svg+xml";
  }
  if (extension == ".png") {
    return "image/png";
  }
  if (extension == ".jpg" || extension == ".jpeg") {
    return "image/jpeg";
  }
  if (extension == ".json") {
    return TYPE_JSON;
  }
  if (extension == ".woff2") {
    return "font/woff2";
  }
  if (extension == ".ico") {
    return "image/x-icon";
  }
  return "application/octet-stream";
}

// Must add up exactly what corpsComplet concatenates, since this sum is sent as Content-Length.
// Both dereference each piece, so suite must hold no null pointer.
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

std::string enteteReponse(const ReponseHttp &reponse) {
  std::string sortie;
  sortie.reserve(160);
  sortie += "HTTP/1.1 ";
  sortie += std::to_string(reponse.code);
  sortie += ' ';
  sortie += phraseRaison(reponse.code);
  sortie += "\r\nContent-Type: ";
  sortie += reponse.typeContenu;
  sortie += "\r\nContent-Length: ";
  sortie += std::to_string(reponse.longueurCorps());
  sortie += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  return sortie;
}

std::string serialiserReponse(const ReponseHttp &reponse, bool avecCorps) {
  std::string sortie = enteteReponse(reponse);
  if (avecCorps) {
    sortie += reponse.corpsComplet();
  }
  return sortie;
}

ReponseHttp reponseTexte(int code, std::string corps) {
  return ReponseHttp{code, std::string(TYPE_TEXTE), std::move(corps), {}};
}

} // namespace kalvor::lan
