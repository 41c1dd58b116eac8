// The desktop window: the page from the carried files on the "kalvor"
// scheme, and the command table behind `window.__KALVOR_HOTE__.invoke`.
#pragma once

#include "main/contexte_application.h"
#include "main/repartiteur.h"

#include <optional>
#include <string>

namespace kalvor {

// Opens the window and runs until it closes. `essaiFumee`: a page shown
// instead of the entry page, for the automated smoke check. Returns the
// exit status, or nothing when the window could not be started.
[[nodiscard]] std::optional<int>
executerModeFenetre(const ContexteApplication &contexte,
                    const TableCommandes &table,
                    const std::optional<std::string> &essaiFumee);

} // namespace kalvor
