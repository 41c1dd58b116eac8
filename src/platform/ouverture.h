// Opening a saved file or an accepted address with the user's usual
// program. The target is handed over as data: no command interpreter ever
// reads it, so "&", "|" or quotes in it run nothing.
#pragma once

#include "commun/resultat.h"

#include <string>

namespace kalvor::plateforme {

// Starts the system's handler for `cible` (an address such as "https://...",
// or a file's full path, in UTF-8) and does not wait. In an address, blanks,
// quotes and the other characters an address may not hold as they are go
// percent-encoded, so the handler receives one intact argument. A file whose
// type runs code when opened (programs, scripts, shortcuts) is refused with
// a French sentence: opening a document must never start a program.
[[nodiscard]] Resultat<Rien>
ouvrirAvecProgrammeHabituel(const std::string &cible);

} // namespace kalvor::plateforme
