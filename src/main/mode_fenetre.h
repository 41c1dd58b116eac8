// The desktop window: the page from the carried files on the "kalvor"
// scheme, and the command table behind `window.__KALVOR_HOTE__.invoke`.
#pragma once

#include "main/contexte_application.h"
#include "main/repartiteur.h"

#include <functional>
#include <optional>
#include <string>

namespace kalvor {

// Script injected at document start: defines the bridge object and the
// answer function the host calls back.
[[nodiscard]] std::string scriptPontFenetre();

// One message of the page ({"id", "commande", "arguments"}): runs the
// command and hands `executerScript` the answer to evaluate in the page
// (on the UI dispatch). Malformed messages are dropped.
void traiterMessagePage(const std::string &message,
                        const Repartiteur &repartiteur,
                        const std::function<void(std::string)> &executerScript);

// Opens the window and runs until it closes. `essaiFumee`: a page shown
// instead of the entry page, for the automated smoke check. Returns the
// exit status, or nothing when the window could not be started.
[[nodiscard]] std::optional<int>
executerModeFenetre(const ContexteApplication &contexte,
                    const TableCommandes &table,
                    const std::optional<std::string> &essaiFumee);

} // namespace kalvor
