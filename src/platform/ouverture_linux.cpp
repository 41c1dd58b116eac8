#include "platform/ouverture.h"

#include "platform/paquet_systeme.h"
#include "platform/processus.h"

namespace kalvor::plateforme {

namespace {
// xdg-open that cannot handle the target says so within this time.
constexpr std::chrono::milliseconds DELAI_ECHEC_OUVREUR{3000};
} // namespace

// The desktop's opener, from an argument vector: the target is one
// argument, never read by a shell.
Resultat<Rien> ouvrirAvecProgrammeHabituel(const std::string &cible) {
  return lancerEtSurveiller(std::string(paquetSysteme().ouvreur), {cible},
                            DELAI_ECHEC_OUVREUR);
}

} // namespace kalvor::plateforme
