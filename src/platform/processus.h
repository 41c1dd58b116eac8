// Child processes, always started from an argument vector: no command
// interpreter ever sees a path or an address.
#pragma once

#include "commun/resultat.h"

#include <string>
#include <vector>

namespace kalvor::plateforme {

// Starts `programme` (looked up on PATH) with `arguments` and does not wait.
// Fails with the system's error text when it cannot be started.
[[nodiscard]] Resultat<Rien>
lancerDetache(const std::string &programme,
              const std::vector<std::string> &arguments);

struct SortieProcessus {
  int codeSortie = -1; // -1 when the child was ended by a signal
  std::string sortie;
  std::string erreurs;
};

// Runs `programme` with standard input closed, captures standard output and
// standard error, and waits for its end.
[[nodiscard]] Resultat<SortieProcessus>
executerEtCapturer(const std::string &programme,
                   const std::vector<std::string> &arguments);

} // namespace kalvor::plateforme
