// What the program is and how it shows itself, built once at start-up.
#pragma once

#include "commun/application.h"
#include "commun/resultat.h"
#include "main/source_web.h"

#include <string>

namespace kalvor {

struct IdentiteApplication {
  std::string nom = "KALVOR Quorvane";
  std::string version = std::string(application::VERSION);
  std::string identifiant = std::string(application::IDENTIFIANT);
};

struct ConfigurationFenetre {
  std::string etiquette = "main";
  std::string titre = "KALVOR Quorvane";
  std::string pageDepart = "index.html";
  int largeur = 1200;
  int hauteur = 800;
  int largeurMin = 360;
  int hauteurMin = 560;
};

struct ContexteApplication {
  IdentiteApplication identite;
  ConfigurationFenetre fenetre;
  std::string politiqueSecurite;
  SourceWeb source;
};

// Builds the context on a thread with an 8 MiB stack and waits for it.
// Fails when the entry page cannot be found in the chosen source.
[[nodiscard]] Resultat<ContexteApplication>
construireContexte(SourceWeb source);

} // namespace kalvor
