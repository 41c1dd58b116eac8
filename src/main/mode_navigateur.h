// Browser mode: the page and the command table on loopback, for machines
// without a display and for automation. One small HTTP/1.1 server, one
// request per connection, separate from the LAN server.
#pragma once

#include "main/repartiteur.h"
#include "main/resultat.h"
#include "main/source_web.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kalvor {

inline constexpr std::string_view ROUTE_COMMANDE = "/__hote/commande";

struct OptionsNavigateur {
  std::uint16_t port = 0; // 0: chosen by the system (tests)
  std::string jeton;      // the bridge secret the page must present
  SourceWeb source;
};

// The script that gives the page `window.__KALVOR_HOTE__.invoke` over the
// loopback route, with the secret written in.
[[nodiscard]] std::string scriptPontNavigateur(const std::string &jeton);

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
  // Stops accepting and waits for the connections in progress.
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

// Runs browser mode until SIGINT/SIGTERM: prints "KALVOR_URL=..." first,
// then serves. The bridge secret comes from KALVOR_JETON_IPC, else from
// the system's random source. Returns the exit status.
[[nodiscard]] int executerModeNavigateur(const ContexteApplication &contexte,
                                         const TableCommandes &table,
                                         std::uint16_t port);

} // namespace kalvor
