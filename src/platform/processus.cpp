// What every system shares: a child's whole output gathered from the
// streamed run each system implements.
#include "platform/processus.h"

#include <string>
#include <string_view>
#include <utility>

namespace kalvor::plateforme {

Resultat<SortieProcessus>
executerEtCapturer(const std::string &programme,
                   const std::vector<std::string> &arguments) {
  std::string sortie;
  auto r = executerEnFlux(programme, arguments, [&sortie](std::string_view m) {
    sortie.append(m);
    return true;
  });
  if (!r.ok()) {
    return r;
  }
  SortieProcessus resultat = std::move(r).valeur();
  resultat.sortie = std::move(sortie);
  return Resultat<SortieProcessus>::succes(std::move(resultat));
}

} // namespace kalvor::plateforme
