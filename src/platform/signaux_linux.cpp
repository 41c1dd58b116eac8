#include "platform/signaux.h"

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>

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

void ignorerSigxfsz() { std::signal(SIGXFSZ, SIG_IGN); }

std::size_t limiteFichiersOuverts() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 ||
      limite.rlim_cur == RLIM_INFINITY) {
    return 0;
  }
  return static_cast<std::size_t>(limite.rlim_cur);
}

std::size_t releverLimiteFichiersOuverts() {
  // Without a hard limit the kernel still caps the soft one (nr_open):
  // this many is far past any club's phones.
  constexpr rlim_t PLAFOND_SANS_LIMITE = 1u << 20;
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) == 0) {
    const rlim_t voulu = limite.rlim_max == RLIM_INFINITY ? PLAFOND_SANS_LIMITE
                                                          : limite.rlim_max;
    if (limite.rlim_cur != RLIM_INFINITY && limite.rlim_cur < voulu) {
      limite.rlim_cur = voulu;
      (void)::setrlimit(RLIMIT_NOFILE, &limite);
    }
  }
  return limiteFichiersOuverts();
}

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
