/*
 * Turns a request text into a call, hands it to the dispatcher and writes the outcome back as
 * text. Unreadable requests and failed commands both go through http::corpsRefus.
 */
#include "main/protocole_pont.h"

#include "commun/json_borne.h"
#include "http/message.h"

namespace kalvor {

Resultat<AppelPage> lireAppelPage(std::string_view texte) {
  auto lu = lireJson(texte);
  // is_object comes before the indexing because operator[] with a key throws on an array or a
  // number.
  if (!lu || !lu->is_object() || !lu->contains("commande") ||
      !(*lu)["commande"].is_string()) {
    return Resultat<AppelPage>::echec(Genre::EntreeInvalide,
                                      std::string(MESSAGE_APPEL_ILLISIBLE));
  }
  AppelPage appel;
  appel.commande = (*lu)["commande"].get<std::string>();
  // Any other kind, such as [1], passes unchanged; checking it is left to the dispatcher.
  if (auto arguments = lu->find("arguments");
      arguments != lu->end() && !arguments->is_null()) {
    appel.arguments = std::move(*arguments);
  } else {
    appel.arguments = nlohmann::json::object();
  }
  return Resultat<AppelPage>::succes(std::move(appel));
}

std::string ecrireReponsePage(const ReponseCommande &reponse) {
  if (!reponse.ok()) {
    return http::corpsRefus(reponse.erreur());
  }
  // The replace handler substitutes U+FFFD for invalid UTF-8; the default one would throw here and
  // repondre would not be called.
  return nlohmann::json{{"ok", true}, {"resultat", reponse.valeur()}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void executerAppelPage(AppelPage appel, const Repartiteur &repartiteur,
                       RepondrePage repondre) {
  repartiteur.appeler(appel.commande, appel.arguments,
                      [repondre = std::move(repondre)](ReponseCommande r) {
                        repondre(ecrireReponsePage(r));
                      });
}

void traiterAppelPage(std::string_view texte, const Repartiteur &repartiteur,
                      RepondrePage repondre) {
  auto appel = lireAppelPage(texte);
  if (!appel.ok()) {
    // Here repondre runs on the calling thread, before this function returns.
    repondre(http::corpsRefus(appel.erreur()));
    return;
  }
  executerAppelPage(std::move(appel).valeur(), repartiteur,
                    std::move(repondre));
}

} // namespace kalvor
