#include "platform/accueil.h"

namespace kalvor::plateforme {

// Browser mode on Linux runs without a display or for automation: there is
// no one to greet and no instance to share (see accueil.h).
struct Accueil::Etat {};

Accueil::Accueil(const std::string &) {}
Accueil::~Accueil() = default;
bool Accueil::premiere() const { return true; }
bool Accueil::accueillir(const std::string &) { return false; }
void Accueil::fermer() {}

} // namespace kalvor::plateforme
