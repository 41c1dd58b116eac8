#include "lan/fichiers_statiques.h"

#include "lan/texte.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kalvor::lan {
namespace {

// Beyond this a file on disk is not a web interface asset; refusing it
// keeps one request from loading a huge file into memory.
constexpr std::uintmax_t TAILLE_MAX_FICHIER_DISQUE_OCTETS = 64ULL << 20;

bool estRouteInterface(std::string_view chemin) {
  if (chemin == "/" || chemin == "/rejoindre-equipe" ||
      chemin.starts_with("/rejoindre-equipe/")) {
    return true;
  }
  const std::size_t barre = chemin.rfind('/');
  const std::string_view dernier =
      barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  return dernier.find('.') == std::string_view::npos;
}

bool estDans(const std::filesystem::path &racine,
             const std::filesystem::path &chemin) {
  auto r = racine.begin();
  auto c = chemin.begin();
  for (; r != racine.end(); ++r, ++c) {
    if (c == chemin.end() || *r != *c) {
      return false;
    }
  }
  return true;
}

} // namespace

FichiersStatiques::FichiersStatiques(LecteurFichiersEmbarques lecteur,
                                     std::filesystem::path racineSecours)
    : lecteur_(std::move(lecteur)), racineSecours_(std::move(racineSecours)) {}

ReponseHttp FichiersStatiques::servir(std::string_view chemin) const {
  if (estRouteInterface(chemin)) {
    return pageEntree();
  }
  std::string_view relatif = chemin;
  while (!relatif.empty() && relatif.front() == '/') {
    relatif.remove_prefix(1);
  }
  // Backslashes and NUL bytes are refused with ".." so that no other spelling
  // of a parent folder or a cut path reaches the file system.
  if (relatif.find("..") != std::string_view::npos ||
      relatif.find('\\') != std::string_view::npos ||
      relatif.find('\0') != std::string_view::npos || relatif.empty()) {
    return reponseTexte(404, "Not Found");
  }
  std::optional<std::string> octets;
  if (lecteur_) {
    octets = lecteur_("/" + std::string(relatif));
  }
  if (!octets) {
    octets = lireSurDisque(relatif);
  }
  if (!octets) {
    return reponseTexte(404, "Not Found");
  }
  return ReponseHttp{
      200, std::string(typeContenuPour(relatif)), std::move(*octets), {}};
}

ReponseHttp FichiersStatiques::pageEntree() const {
  std::optional<std::string> page;
  if (lecteur_) {
    page = lecteur_("/index.html");
  }
  if (!page) {
    return reponseTexte(404, "index.html introuvable");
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
  return ReponseHttp{200, std::string(TYPE_HTML), std::move(sortie), {}};
}

std::optional<std::string>
FichiersStatiques::lireSurDisque(std::string_view relatif) const {
  std::error_code erreur;
  const std::filesystem::path racine =
      std::filesystem::canonical(racineSecours_, erreur);
  if (erreur) {
    return std::nullopt;
  }
  // The text check above has already refused "..": resolving links here
  // catches a link that leads out of the folder.
  const std::filesystem::path cible = std::filesystem::canonical(
      racine / std::filesystem::path(relatif), erreur);
  if (erreur || !estDans(racine, cible) ||
      !std::filesystem::is_regular_file(cible, erreur) ||
      std::filesystem::file_size(cible, erreur) >
          TAILLE_MAX_FICHIER_DISQUE_OCTETS ||
      erreur) {
    return std::nullopt;
  }
  std::ifstream flux(cible, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(flux),
                     std::istreambuf_iterator<char>());
}

} // namespace kalvor::lan
