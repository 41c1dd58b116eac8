#include "main/contexte_application.h"

#include "main/politique_securite.h"
#include "platform/fil.h"

namespace kalvor {

namespace {
constexpr std::size_t PILE_CONTEXTE_OCTETS = 8u * 1024u * 1024u;
}

Resultat<ContexteApplication> construireContexte(SourceWeb source) {
  std::optional<Resultat<ContexteApplication>> resultat;
  bool lance = plateforme::executerSurFilAvecPile(PILE_CONTEXTE_OCTETS, [&] {
    ContexteApplication contexte;
    contexte.politiqueSecurite = politiqueSecurite();
    contexte.source = std::move(source);
    // The entry page must be there; reading it decompresses it here rather
    // than on the first request (the other files wait for theirs).
    if (!contexte.source.lire("/index.html")) {
      resultat = Resultat<ContexteApplication>::echec(
          "Page d'entrée index.html introuvable.");
      return;
    }
    resultat = Resultat<ContexteApplication>::succes(std::move(contexte));
  });
  if (!lance || !resultat) {
    return Resultat<ContexteApplication>::echec(
        "Fil de construction du contexte impossible à créer.");
  }
  return std::move(*resultat);
}

} // namespace kalvor
