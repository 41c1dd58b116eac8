#include "lan/fichiers_statiques.h"

#include "lan/texte.h"

#include "http/statique.h"

namespace kalvor::lan {

using http::ReponseHttp;

FichiersStatiques::FichiersStatiques(LecteurFichiersEmbarques lecteur)
    : lecteur_(std::move(lecteur)) {}

ReponseHttp FichiersStatiques::servir(std::string_view chemin) const {
  if (http::estRouteDePage(chemin)) {
    return pageEntree();
  }
  // Repeated leading slashes name the same file ("//assets/x.js").
  std::size_t barres = 0;
  while (barres < chemin.size() && chemin[barres] == '/') {
    ++barres;
  }
  const std::string absolu = "/" + std::string(chemin.substr(barres));
  if (!http::cheminAdmissible(absolu) || absolu.size() == 1 || !lecteur_) {
    return http::reponseTexte(404, "Not Found");
  }
  std::optional<std::string> octets = lecteur_(absolu);
  if (!octets) {
    return http::reponseTexte(404, "Not Found");
  }
  return ReponseHttp{200,
                     std::string(http::typeContenuPour(absolu)),
                     std::move(*octets),
                     {},
                     {}};
}

ReponseHttp FichiersStatiques::pageEntree() const {
  std::optional<std::string> page;
  if (lecteur_) {
    page = lecteur_("/index.html");
  }
  if (!page) {
    return http::reponseTexte(404, "index.html introuvable");
  }
  std::string html = reparerUtf8(*page);
  static constexpr std::string_view FIN_TETE = "</head>";
  std::string sortie;
  std::size_t debut = 0;
  std::size_t position = html.find(FIN_TETE);
  if (position == std::string::npos) {
    sortie.reserve(html.size() + MARQUEUR_HOTE_WIFI.size());
    sortie += MARQUEUR_HOTE_WIFI;
    sortie += html;
  } else {
    sortie.reserve(html.size() + MARQUEUR_HOTE_WIFI.size());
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
