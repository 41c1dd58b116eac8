// Process-wide signals and limits: ending browser mode cleanly (SIGINT/
// SIGTERM on Linux; Ctrl+C, the console closing and the end of the Windows
// session on Windows), and the limits the host sets for itself at start.
#pragma once

#include "commun/resultat.h"

#include <chrono>
#include <cstddef>

namespace kalvor::plateforme {

// Must run before any thread starts, so that every thread inherits the
// blocked signals and only `attendreSignalArret` receives them.
void bloquerSignauxArret();

// The Windows program is a GUI-subsystem program (a double-click opens no
// console window), so Windows gives it no console. Started from one, it
// attaches to its parent's console for the standard streams it was not
// handed (its address line shows there; that console's Ctrl+C then reaches
// it). Streams the parent redirected are kept. Nothing on Linux. Runs
// first, before anything is written.
void rattacherConsoleParente();

// A peer that closes early must not end the host through SIGPIPE.
void ignorerSigpipe();

// A write past the process's file size limit must fail (EFBIG) as a write
// to a full disk does, and be refused as one, instead of ending the host
// through SIGXFSZ with its temporary file left behind. Nothing on Windows.
void ignorerSigxfsz();

// Raises the soft limit on open files to the hard one (every connection
// is one), once at start before any thread. Gives the limit then in force.
std::size_t releverLimiteFichiersOuverts();
// Open files the process may hold now; 0 when the system sets no such
// limit per process (Windows), so callers keep their own caps.
[[nodiscard]] std::size_t limiteFichiersOuverts();

// Waits until SIGINT or SIGTERM arrives (or their Windows counterparts:
// Ctrl+C / Ctrl+Break and a close request to the program's windows give
// SIGINT, the console closing or the session ending give SIGTERM);
// returns the signal number.
int attendreSignalArret();

// Says the clean stop is over. Windows ends the process as soon as its
// session-end or console-close handler returns, so the handler waits for
// this (a few seconds at most); on Linux nothing waits.
void arretTermine();

// Asks every other running copy of the program in this user's session to
// stop, with the same close request as taskkill without /F (each then
// stops cleanly), and waits up to `delai` for all of them to end. The
// number of copies that were running (0: none), or a French text when some
// still run after `delai`. What the Windows installer and uninstaller run
// before they replace or remove the program. Linux replaces a running
// program's files safely and has no use for it: there it fails, saying so.
[[nodiscard]] Resultat<int>
fermerProgrammesOuverts(std::chrono::milliseconds delai);

} // namespace kalvor::plateforme
