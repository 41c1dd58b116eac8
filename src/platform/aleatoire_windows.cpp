/*
 * Fills a string from the system generator piece by piece; one failed piece fails the whole
 * request, and the bytes already drawn are not returned.
 */
#include "platform/aleatoire.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace kalvor::plateforme {

Resultat<std::string> octetsAleatoires(std::size_t nombre) {
  std::string octets(nombre, '\0');
  std::size_t lus = 0;
  while (lus < nombre) {
    // The call takes a 32-bit length; large requests go in pieces.
    const ULONG morceau =
        static_cast<ULONG>(std::min<std::size_t>(nombre - lus, 1u << 30));
    // The system-preferred flag requires the null algorithm handle. A 3 GiB request takes three
    // calls of 1 GiB.
    const NTSTATUS statut = ::BCryptGenRandom(
        nullptr, reinterpret_cast<PUCHAR>(octets.data() + lus), morceau,
        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Negative NTSTATUS values are errors. The text needs 11 characters with its terminator, so 16
    // suffice.
    if (statut < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lx",
                    static_cast<unsigned long>(statut));
      return Resultat<std::string>::echec(
          std::string("Source aléatoire indisponible : statut ") + code);
    }
    lus += morceau;
  }
  return Resultat<std::string>::succes(std::move(octets));
}

} // namespace kalvor::plateforme
