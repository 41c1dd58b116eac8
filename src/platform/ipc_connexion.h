// Loopback TCP for the page-to-host route of browser mode (and for tests
// that play a small server). Bound to 127.0.0.1 only: never reachable from
// the network.
#pragma once

#include "main/resultat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::plateforme {

// One accepted or opened connection; closed when destroyed. Move-only.
class ConnexionIpc {
public:
  ConnexionIpc() = default;
  explicit ConnexionIpc(int fd) : fd_(fd) {}
  ConnexionIpc(ConnexionIpc &&autre) noexcept;
  ConnexionIpc &operator=(ConnexionIpc &&autre) noexcept;
  ConnexionIpc(const ConnexionIpc &) = delete;
  ConnexionIpc &operator=(const ConnexionIpc &) = delete;
  ~ConnexionIpc();

  // Reads at most `taille` bytes; 0 means the peer closed; an error or the
  // time-out gives an error text.
  [[nodiscard]] Resultat<std::size_t> lire(char *tampon, std::size_t taille);
  [[nodiscard]] bool ecrireTout(std::string_view octets);
  // Both directions time out after this delay (a stalled peer cannot hold a
  // thread forever).
  void definirDelais(int delaiMs);
  [[nodiscard]] bool ouverte() const { return fd_ >= 0; }
  void fermer();

private:
  int fd_ = -1;
};

class EcouteurIpc {
public:
  EcouteurIpc() = default;
  EcouteurIpc(EcouteurIpc &&autre) noexcept;
  EcouteurIpc &operator=(EcouteurIpc &&autre) noexcept;
  EcouteurIpc(const EcouteurIpc &) = delete;
  EcouteurIpc &operator=(const EcouteurIpc &) = delete;
  ~EcouteurIpc();

  // Listens on 127.0.0.1:`port` (0: a port chosen by the system).
  [[nodiscard]] static Resultat<EcouteurIpc> ecouter(std::uint16_t port);
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Waits up to `delaiMs` for one connection.
  [[nodiscard]] std::optional<ConnexionIpc> accepter(int delaiMs);

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Opens a connection to 127.0.0.1:`port` (tests and local clients).
[[nodiscard]] Resultat<ConnexionIpc> connecterLocal(std::uint16_t port);

} // namespace kalvor::plateforme
