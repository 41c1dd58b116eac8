// The page-to-host envelope, the same on every transport: a call
// {"commande": name, "arguments": {...}} and its answer
// {"ok": true, "resultat": value} or {"ok": false, "erreur": text}. The
// transports (the desktop window's message channel, the loopback HTTP
// route) only carry these texts; this is where they are read and written.
#pragma once

#include "commun/resultat.h"
#include "main/repartiteur.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kalvor {

struct AppelPage {
  std::string commande;
  nlohmann::json arguments; // an absent or null member reads as {}
};

inline constexpr std::string_view MESSAGE_APPEL_ILLISIBLE =
    "Requête invalide : un objet JSON avec « commande » est attendu.";

// Refused (`Genre::EntreeInvalide`, MESSAGE_APPEL_ILLISIBLE) when the text
// is not a JSON object naming a command.
[[nodiscard]] Resultat<AppelPage> lireAppelPage(std::string_view texte);

// The answer text of one command's outcome.
[[nodiscard]] std::string ecrireReponsePage(const ReponseCommande &reponse);

using RepondrePage = std::function<void(std::string reponse)>;

// Runs the call through the command table (name and arguments checked
// there) and hands `repondre` the answer text, once, on the UI dispatch.
void executerAppelPage(AppelPage appel, const Repartiteur &repartiteur,
                       RepondrePage repondre);

// Both steps for a transport that answers every message the same way: a
// call that cannot be read is answered at once with its refusal.
void traiterAppelPage(std::string_view texte, const Repartiteur &repartiteur,
                      RepondrePage repondre);

} // namespace kalvor
