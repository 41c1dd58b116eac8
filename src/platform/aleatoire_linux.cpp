/*
 * Fills a string from getrandom, looping until the requested count is reached; a request for zero
 * bytes succeeds without a call.
 */
#include "platform/aleatoire.h"

#include "platform/erreur_systeme.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace kalvor::plateforme {

Resultat<std::string> octetsAleatoires(std::size_t nombre) {
  std::string octets(nombre, '\0');
  std::size_t lus = 0;
  while (lus < nombre) {
    // May deliver fewer bytes than asked, so the next call resumes at lus.
    ssize_t n = getrandom(octets.data() + lus, nombre - lus, 0);
    if (n < 0) {
      // Interrupted by a signal before giving bytes: try again from the same offset.
      if (errno == EINTR) {
        continue;
      }
      return Resultat<std::string>::echec(
          std::string("Source aléatoire indisponible : ") +
          texteErreurSysteme(errno));
    }
    lus += static_cast<std::size_t>(n);
  }
  return Resultat<std::string>::succes(std::move(octets));
}

} // namespace kalvor::plateforme
