/*
 * Runs the desktop window on the calling thread: it fills a window description with sizes, folders
 * and two callbacks, then hands it over and turns the outcome into an exit status. One callback
 * answers the page's file requests, the other passes its command calls to the dispatcher, which is
 * given the UI thread and a worker pool to run them on. Both callbacks refer to locals of this
 * function, so those must outlive the window.
 */
#include "main/mode_fenetre.h"

#include "http/statique.h"

#include "main/fichiers_embarques.h"
#include "main/politique_securite.h"
#include "main/protocole_pont.h"
#include "platform/dossiers.h"
#include "platform/fenetre.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace kalvor {

namespace {
constexpr std::size_t FILS_TACHES = 4;
constexpr const char *PREFIXE_TITRE_ESSAI = "KALVOR_ESSAI:";
} // namespace

std::optional<int>
executerModeFenetre(const ContexteApplication &contexte,
                    const TableCommandes &table,
                    const std::optional<std::string> &essaiFumee) {
  if (!plateforme::initialiserAffichage()) {
    return std::nullopt;
  }
  std::optional<std::string> pageEssai;
  if (essaiFumee) {
    std::ifstream flux(*essaiFumee, std::ios::binary);
    std::ostringstream contenu;
    contenu << flux.rdbuf();
    // A file that could not be opened leaves flux failed and ends the start; an empty one marks
    // only contenu as failed and goes on as an empty page.
    if (!flux) {
      return std::nullopt;
    }
    // The carried index.html already holds the policy; this page comes from disk and gets it here.
    pageEssai = avecPolitiqueSecurite(contenu.str());
  }

  PoolTravail taches(FILS_TACHES);
  Repartiteur repartiteur(table, plateforme::posterSurFilUi, taches);

  // Must match the folder main builds for the club's copy, which sits beside donnees-web.
  const auto racine = plateforme::dossierDonneesApplications() / "KALVOR" /
                      contexte.identite.identifiant;
  plateforme::DescriptionFenetre d;
  d.titre = contexte.fenetre.titre;
  d.largeur = contexte.fenetre.largeur;
  d.hauteur = contexte.fenetre.hauteur;
  d.largeurMin = contexte.fenetre.largeurMin;
  d.hauteurMin = contexte.fenetre.hauteurMin;
  d.dossierDonnees = racine / "donnees-web";
  d.dossierCache = racine / "cache-web";
  d.schema = std::string(SCHEMA_PAGE);
  d.pageDepart = contexte.fenetre.pageDepart;
  d.servir =
      [&](std::string_view chemin) -> std::optional<plateforme::RessourcePage> {
    if (http::estRouteDePage(chemin) || chemin == "/index.html") {
      // The conditional copies pageEssai, so the move below leaves the original whole for a
      // reload.
      auto page = pageEssai ? pageEssai : contexte.source.pageEntree("");
      if (!page) {
        return std::nullopt;
      }
      return plateforme::RessourcePage{std::move(*page),
                                       "text/html; charset=utf-8"};
    }
    auto contenu = contexte.source.lire(chemin);
    if (!contenu) {
      return std::nullopt;
    }
    return plateforme::RessourcePage{
        std::move(*contenu), std::string(http::typeContenuPour(chemin))};
  };
  d.recevoir = [&repartiteur](std::string appel,
                              plateforme::RepondrePage repondre) {
    traiterAppelPage(appel, repartiteur, std::move(repondre));
  };
  if (essaiFumee) {
    d.prefixeTitreFin = PREFIXE_TITRE_ESSAI;
  }
  // The web engine's storage is the instance: a second start on the same
  // folder brings the open window forward instead.
  d.cleInstance = racine.string();
  switch (plateforme::executerFenetre(d)) {
  case plateforme::IssueFenetre::Fermee:
    return 0;
  case plateforme::IssueFenetre::DejaOuverte:
    std::cout << contexte.identite.nom
              << " est déjà ouvert : sa fenêtre passe au premier plan."
              << std::endl;
    return 0;
  // The caller reports nothing returned as a start-up error, with exit status 1.
  case plateforme::IssueFenetre::Impossible:
    break;
  }
  return std::nullopt;
}

} // namespace kalvor
