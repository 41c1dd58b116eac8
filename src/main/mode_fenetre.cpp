/*
 * Shows the page in a native window and carries its calls to the host's commands and back. The
 * injected script posts each call as JSON under a numbered id, traiterMessagePage passes it to the
 * Repartiteur, and the answer returns as script text that settles the promise kept under that id.
 * executerModeFenetre prepares the dispatcher and the window's callbacks, then stays in
 * executerFenetre until it has an outcome.
 */
#include "main/mode_fenetre.h"

#include "commun/json_borne.h"
#include "http/statique.h"

#include "main/fichiers_embarques.h"
#include "main/politique_securite.h"
#include "platform/dossiers.h"
#include "platform/fenetre.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace kalvor {

namespace {
constexpr std::size_t FILS_TACHES = 4;
// Spliced into the script after "messageHandlers." and also given to the window, so both sides
// agree; it must remain a valid JavaScript identifier.
constexpr const char *CANAL = "kalvorHote";
constexpr const char *PREFIXE_TITRE_ESSAI = "KALVOR_ESSAI:";
} // namespace

std::string scriptPontFenetre() {
  // The first test makes a second injection harmless to calls in flight. An id leaves the map
  // before its promise settles, so a repeated or unknown answer is ignored; a failing postMessage
  // removes its entry and rejects.
  return std::string(
             "(function(){if(window.__KALVOR_HOTE__)return;var n=0,p=new "
             "Map();Object.defineProperty(window,\"__kalvorReponse\",{value:"
             "function(id,ok,v){var e=p.get(id);if(!e)return;p.delete(id);"
             "if(ok)e[0](v);else e[1](v)}});function invoke(c,a){return new "
             "Promise(function(r,j){var id=++n;p.set(id,[r,j]);try{window."
             "webkit.messageHandlers.") +
         CANAL +
         ".postMessage(JSON.stringify({id:id,commande:String(c),arguments:a=="
         "=undefined?{}:a}))}catch(e){p.delete(id);j(\"Pont de l'hôte "
         "indisponible : \"+e.message)}})}Object.defineProperty(window,\"__"
         "KALVOR_HOTE__\",{value:Object.freeze({invoke:invoke})})})();";
}

void traiterMessagePage(
    const std::string &message, const Repartiteur &repartiteur,
    const std::function<void(std::string)> &executerScript) {
  const auto lu = lireJson(message);
  if (!lu) {
    return;
  }
  const nlohmann::json &appel = *lu;
  // Each key is tested before it is read, because operator[] on a const JSON object is undefined
  // for a missing key.
  if (!appel.is_object() || !appel.contains("id") ||
      !appel["id"].is_number_integer() || !appel.contains("commande") ||
      !appel["commande"].is_string()) {
    return;
  }
  const auto id = appel["id"].get<std::int64_t>();
  nlohmann::json arguments = appel.value("arguments", nlohmann::json::object());
  // The callback copies id and executerScript, so it stays valid if the answer comes after this
  // function has returned.
  repartiteur.appeler(
      appel["commande"].get<std::string>(), arguments,
      [id, executerScript](ReponseCommande reponse) {
        const nlohmann::json valeur =
            reponse.ok() ? reponse.valeur() : nlohmann::json(reponse.erreur());
        // For id 7, a result {"a":1} gives window.__kalvorReponse(7,true,{"a":1}); and an error
        // gives false with the message as a quoted string. With replace, invalid UTF-8 becomes a
        // substitute character; the default handler would throw.
        executerScript("window.__kalvorReponse(" + std::to_string(id) + "," +
                       (reponse.ok() ? "true" : "false") + "," +
                       valeur.dump(-1, ' ', false,
                                   nlohmann::json::error_handler_t::replace) +
                       ");");
      });
}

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
    // A page that cannot be opened ends the run here, before any window appears.
    if (!flux) {
      return std::nullopt;
    }
    pageEssai = avecPolitiqueSecurite(contenu.str());
  }

  PoolTravail taches(FILS_TACHES);
  Repartiteur repartiteur(table, plateforme::posterSurFilUi, taches);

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
  d.scriptDebut = scriptPontFenetre();
  d.canal = CANAL;
  d.servir =
      [&](std::string_view chemin) -> std::optional<plateforme::RessourcePage> {
    // "/index.html" is matched here too, otherwise lire would answer it and bypass the smoke page.
    if (http::estRouteDePage(chemin) || chemin == "/index.html") {
      // pageEssai is copied, so the move below leaves it intact for a reload. The bridge arrives
      // through scriptDebut, hence no script is passed to pageEntree.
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
  d.recevoir = [&repartiteur](std::string message) {
    traiterMessagePage(message, repartiteur, plateforme::executerScriptPage);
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
  // Falls through to the empty result, which a caller can tell from exit status 0.
  case plateforme::IssueFenetre::Impossible:
    break;
  }
  return std::nullopt;
}

} // namespace kalvor
