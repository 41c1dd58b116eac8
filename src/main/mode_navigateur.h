// Browser mode: the page and the command table on loopback, for machines
// without a display and for automation: a route table on the host's HTTP
// server, with the Host and secret checks as a filter on the request head.
#pragma once

#include "commun/resultat.h"
#include "main/repartiteur.h"
#include "main/source_web.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kalvor {

inline constexpr std::string_view ROUTE_COMMANDE = "/__hote/commande";
// Answers who serves here (no secret), so that a second start can tell its
// own running instance from another program on the port.
inline constexpr std::string_view ROUTE_IDENTITE = "/__hote/identite";

struct OptionsNavigateur {
  std::uint16_t port = 0; // 0: chosen by the system (tests)
  std::string jeton;      // the bridge secret the page must present
  SourceWeb source;
  std::string application = "KALVOR Quorvane";
  // Tells this run from another one on the same port (not a secret).
  std::string instance;
};

// The script that gives the page `window.__KALVOR_HOTE__.invoke` over the
// loopback route. It holds no secret: the browser sends the cookie set by
// the first load of the printed link.
[[nodiscard]] std::string scriptPontNavigateur();

class ServeurNavigateur {
public:
  ServeurNavigateur(const ServeurNavigateur &) = delete;
  ServeurNavigateur &operator=(const ServeurNavigateur &) = delete;
  ~ServeurNavigateur();

  // Binds 127.0.0.1 and starts accepting; "Port du mode navigateur
  // indisponible : " + error when the port cannot be bound.
  [[nodiscard]] static Resultat<std::unique_ptr<ServeurNavigateur>>
  demarrer(OptionsNavigateur options, const Repartiteur &repartiteur);

  [[nodiscard]] std::uint16_t port() const;
  // Stops serving; connections in progress are cut.
  void arreter();

  struct Etat;

private:
  explicit ServeurNavigateur(std::shared_ptr<Etat> etat);
  std::shared_ptr<Etat> etat_;
};

} // namespace kalvor

namespace kalvor {

struct ContexteApplication;
class TableCommandes;

// Runs browser mode until SIGINT/SIGTERM: prints
// "KALVOR_URL=http://127.0.0.1:<port>/?jeton=<secret>" first, then serves. The
// bridge secret comes from KALVOR_JETON_IPC, else from the system's random
// source. With `accueil` (a person started the program, not automation),
// the system's greeting runs too where it has one (platform/accueil.h): one
// instance per user, the browser opened, the notice window whose "Quitter"
// stops the program. Returns the exit status.
//
// A port held by another program: the next free one is taken and printed.
// A port held by a running copy of this program for the same user (its
// link is kept in `dossierDonnees`, for the owner alone): the browser is
// opened on that copy's link and the start ends with 0. `avantSortie` runs
// at a clean stop, before the process ends.
struct DemarrageNavigateur {
  std::uint16_t port = 0;
  bool accueil = false;
  std::filesystem::path dossierDonnees;
  std::function<void()> avantSortie;
};

[[nodiscard]] int executerModeNavigateur(const ContexteApplication &contexte,
                                         const TableCommandes &table,
                                         const DemarrageNavigateur &demarrage);

// The file where a running browser-mode instance keeps its link.
inline constexpr std::string_view NOM_FICHIER_INSTANCE =
    "instance-navigateur.json";
// How many ports after the asked one are tried before the system picks.
inline constexpr std::uint16_t PORTS_SUIVANTS_ESSAYES = 20;

} // namespace kalvor
