/*
 * Turns a request path into a 200 answer by asking a reader callback for the bytes, with page
 * routes all answered by a marked copy of index.html. Both public methods share one lookup and
 * differ in the reader they pass and in how a miss ends: one makes it a 404, the other hands back
 * nothing so the caller can go on to the full lookup.
 */
#include "lan/fichiers_statiques.h"

#include "lan/texte.h"

#include "http/statique.h"

namespace kalvor::lan {

using http::ReponseHttp;

FichiersStatiques::FichiersStatiques(LecteurFichiersEmbarques lecteur,
                                     LecteurFichiersEmbarques immediat)
    : lecteur_(std::move(lecteur)), immediat_(std::move(immediat)) {}

ReponseHttp FichiersStatiques::servir(std::string_view chemin) const {
  if (auto reponse = trouver(lecteur_, chemin)) {
    return std::move(*reponse);
  }
  return http::estRouteDePage(chemin)
             ? http::reponseTexte(404, "index.html introuvable")
             : http::reponseTexte(404, "Not Found");
}

std::optional<ReponseHttp>
FichiersStatiques::servirImmediat(std::string_view chemin) const {
  return trouver(immediat_, chemin);
}

std::optional<ReponseHttp>
FichiersStatiques::trouver(const LecteurFichiersEmbarques &lecteur,
                           std::string_view chemin) const {
  // An empty std::function would throw when called, so an absent reader counts as a miss.
  if (!lecteur) {
    return std::nullopt;
  }
  if (http::estRouteDePage(chemin)) {
    std::optional<std::string> page = lecteur("/index.html");
    if (!page) {
      return std::nullopt;
    }
    return pageEntree(*page);
  }
  // Repeated leading slashes name the same file ("//assets/x.js").
  std::size_t barres = 0;
  while (barres < chemin.size() && chemin[barres] == '/') {
    ++barres;
  }
  std::string absolu(1, '/');
  absolu.append(chemin.substr(barres));
  // The check sees the same normalised string the reader gets; size 1 means the path was empty or
  // only slashes.
  if (!http::cheminAdmissible(absolu) || absolu.size() == 1) {
    return std::nullopt;
  }
  std::optional<std::string> octets = lecteur(absolu);
  if (!octets) {
    return std::nullopt;
  }
  return ReponseHttp{200,
                     std::string(http::typeContenuPour(absolu)),
                     std::move(*octets),
                     {},
                     {}};
}

ReponseHttp FichiersStatiques::pageEntree(const std::string &page) {
  std::string html = reparerUtf8(page);
  static constexpr std::string_view FIN_TETE = "</head>";
  std::string sortie;
  std::size_t debut = 0;
  std::size_t position = html.find(FIN_TETE);
  // Without a closing head tag the marker goes in front, so the page still carries it.
  if (position == std::string::npos) {
    sortie.reserve(html.size() + MARQUEUR_HOTE_WIFI.size());
    sortie += MARQUEUR_HOTE_WIFI;
    sortie += html;
  } else {
    sortie.reserve(html.size() + MARQUEUR_HOTE_WIFI.size());
    // Every match gets a marker: for "<head></head><p>", position is 6 and debut becomes 13,
    // leaving "<p>" for the final append.
    while (position != std::string::npos) {
      sortie.append(html, debut, position - debut);
      sortie += MARQUEUR_HOTE_WIFI;
      sortie += FIN_TETE;
      debut = position + FIN_TETE.size();
      position = html.find(FIN_TETE, debut);
    }
    sortie.append(html, debut, std::string::npos);
  }
  return ReponseHttp{
      200, std::string(http::TYPE_HTML), std::move(sortie), {}, {}};
}

} // namespace kalvor::lan
