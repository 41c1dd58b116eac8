// Child processes, always started from an argument vector: no command
// interpreter ever sees a path or an address.
#pragma once

#include "commun/resultat.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::plateforme {

// Starts `programme` (looked up on PATH) with `arguments` and does not wait.
// Fails with the system's error text when it cannot be started.
[[nodiscard]] Resultat<Rien>
lancerDetache(const std::string &programme,
              const std::vector<std::string> &arguments);

// Starts `programme` like lancerDetache, then gives it up to `delai` to fail.
// An exit with a non-zero status within that time is a failure carrying the
// status and what the program wrote on standard error (an opener such as
// xdg-open exits at once when no application handles the address). A
// program still running after `delai`, or ending with status 0, counts as
// started; it is then left to run and reaped in the background.
[[nodiscard]] Resultat<Rien>
lancerEtSurveiller(const std::string &programme,
                   const std::vector<std::string> &arguments,
                   std::chrono::milliseconds delai);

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

// The same, but standard output goes to `recevoir` piece by piece as it
// arrives and is not kept (`sortie` stays empty): a large output, such as
// a download, never sits whole in memory. When `recevoir` returns false
// the child is killed and the rest of its output dropped; the result then
// carries its end by signal (codeSortie -1).
[[nodiscard]] Resultat<SortieProcessus>
executerEnFlux(const std::string &programme,
               const std::vector<std::string> &arguments,
               const std::function<bool(std::string_view)> &recevoir);

// The program's own arguments in UTF-8, the program name excluded. Windows
// hands `main` its arguments in the ANSI code page, which cannot spell
// every name (and Windows before 10 1903 ignores the manifest's UTF-8 code
// page): there they are read again from the UTF-16 command line.
[[nodiscard]] std::vector<std::string> argumentsProgramme(int argc,
                                                          char **argv);

} // namespace kalvor::plateforme
