#include "platform/signaux.h"

#include <csignal>
#include <pthread.h>

namespace kalvor::plateforme {

namespace {
sigset_t signauxArret() {
  sigset_t ensemble;
  sigemptyset(&ensemble);
  sigaddset(&ensemble, SIGINT);
  sigaddset(&ensemble, SIGTERM);
  return ensemble;
}
} // namespace

void bloquerSignauxArret() {
  sigset_t ensemble = signauxArret();
  pthread_sigmask(SIG_BLOCK, &ensemble, nullptr);
}

void rattacherConsoleParente() {}

void ignorerSigpipe() { std::signal(SIGPIPE, SIG_IGN); }

int attendreSignalArret() {
  sigset_t ensemble = signauxArret();
  int signal = 0;
  while (sigwait(&ensemble, &signal) != 0) {
  }
  return signal;
}

// The blocked signals have no default action to race with: nothing waits.
void arretTermine() {}

Resultat<int> fermerProgrammesOuverts(std::chrono::milliseconds) {
  return Resultat<int>::echec(
      "La fermeture des programmes ouverts ne sert qu'à l'installeur "
      "Windows.");
}

} // namespace kalvor::plateforme
