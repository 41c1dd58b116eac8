// Ending browser mode cleanly on SIGINT/SIGTERM.
#pragma once

namespace kalvor::plateforme {

// Must run before any thread starts, so that every thread inherits the
// blocked signals and only `attendreSignalArret` receives them.
void bloquerSignauxArret();

// A peer that closes early must not end the host through SIGPIPE.
void ignorerSigpipe();

// Waits until SIGINT or SIGTERM arrives; returns the signal number.
int attendreSignalArret();

} // namespace kalvor::plateforme
