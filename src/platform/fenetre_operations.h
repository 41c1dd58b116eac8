// The entry points of the window module. The window and its toolkit live in
// a module loaded only when a window opens, so browser mode never maps the
// web engine's libraries.
#pragma once

#include "platform/fenetre.h"

namespace kalvor::plateforme {

struct OperationsFenetre {
  bool (*initialiserAffichage)();
  IssueFenetre (*executerFenetre)(const DescriptionFenetre &description);
  void (*posterSurFilUi)(std::function<void()> travail);
};

inline constexpr const char *NOM_MODULE_FENETRE = "libkalvor_fenetre.so";
inline constexpr const char *SYMBOLE_OPERATIONS_FENETRE =
    "kalvor_operations_fenetre";

} // namespace kalvor::plateforme
