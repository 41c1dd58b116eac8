// What the Windows files of this folder share about child processes.
#pragma once

#include "commun/resultat.h"

#include <string>
#include <vector>

namespace kalvor::plateforme::windows {

// The command line CreateProcessW reads: the program quoted, then each
// argument as the child's CommandLineToArgvW reads it back.
[[nodiscard]] Resultat<std::wstring>
ligneDeCommande(const std::wstring &programme,
                const std::vector<std::string> &arguments);

} // namespace kalvor::plateforme::windows
