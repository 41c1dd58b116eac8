// Small TCP/UDP socket layer under the HTTP server (LAN and browser-mode
// bridge) and the tests: the only place that knows the operating system's
// socket calls. Every socket is owned by one move-only `Socket`; errors come
// back as the system's own text.
#pragma once

#include "commun/resultat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvor::plateforme {

// The system's socket handle: a small int on Linux, a SOCKET (an unsigned
// pointer-sized handle) on Windows, where a valid one may exceed INT_MAX.
#ifdef _WIN32
using DescripteurSocket = std::uintptr_t;
inline constexpr DescripteurSocket SOCKET_ABSENT = ~DescripteurSocket{0};
#else
using DescripteurSocket = int;
inline constexpr DescripteurSocket SOCKET_ABSENT = -1;
#endif

class Socket {
public:
  Socket() = default;
  explicit Socket(DescripteurSocket descripteur) : descripteur_(descripteur) {}
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  Socket(Socket &&autre) noexcept;
  Socket &operator=(Socket &&autre) noexcept;
  ~Socket();

  [[nodiscard]] bool valide() const { return descripteur_ != SOCKET_ABSENT; }
  [[nodiscard]] DescripteurSocket descripteur() const { return descripteur_; }
  void fermer();

private:
  DescripteurSocket descripteur_ = SOCKET_ABSENT;
};

enum class Portee {
  Reseau,       // 0.0.0.0: every IPv4 interface (the LAN server)
  BoucleLocale, // 127.0.0.1 only: never reachable from the network
};

// A TCP listener on port (port 0: the system picks one).
[[nodiscard]] Resultat<Socket> lierEcouteurTcp(std::uint16_t port,
                                               Portee portee = Portee::Reseau);
[[nodiscard]] Resultat<std::uint16_t> portLocal(const Socket &socket);
[[nodiscard]] Resultat<Rien> rendreNonBloquant(const Socket &socket);

enum class IssueAccept { Connexion, AucuneEnAttente, Echec };
struct Acceptation {
  IssueAccept issue = IssueAccept::Echec;
  Socket connexion;
  // The peer's IPv4 address ("10.77.0.5"), and the local address and port
  // the peer dialled ("10.77.0.1:47820"): the first keys the guessing
  // budgets, the second is the only Host a LAN page may name.
  std::string adresseDistante;
  std::string adresseLocale;
};
// Never blocks on a non-blocking listener; the accepted socket is blocking.
[[nodiscard]] Acceptation accepter(const Socket &ecouteur);

// Waits at most `delaiMs` for a connection (or data) to arrive; true when
// one is there. Used instead of a plain sleep so that a pause ends early.
[[nodiscard]] bool attendreLisible(const Socket &socket, int delaiMs);

// Blocking mode with per-call receive and send time-outs.
[[nodiscard]] Resultat<Rien> configurerConnexion(const Socket &socket,
                                                 int delaiLectureMs,
                                                 int delaiEcritureMs);

// Returned by `lire` on a non-blocking socket with nothing to read yet
// (and by a blocking one whose time-out ran out).
constexpr long LECTURE_A_REPRENDRE = -2;
// > 0: bytes read; 0: the peer closed; -1: failure; LECTURE_A_REPRENDRE.
[[nodiscard]] long lire(const Socket &socket, std::span<char> tampon);
// Writes everything or reports false (broken pipe never raises a signal).
[[nodiscard]] bool ecrireTout(const Socket &socket, std::string_view octets);
// The same for several pieces in order, gathered by the system so that a
// large shared body is never copied into one buffer. On a non-blocking
// socket whose send buffer is full, waits up to `delaiAttenteMs` for room
// each time (0: gives up at once).
[[nodiscard]] bool ecrireTout(const Socket &socket,
                              std::span<const std::string_view> morceaux,
                              int delaiAttenteMs = 0);
// Writes what the send buffer takes now, never waiting: the bytes written
// (all of them, or fewer when the buffer filled), or -1 on failure. Lets
// the event loop answer a request itself and pass on only what is left.
[[nodiscard]] long
ecrireSansAttendre(const Socket &socket,
                   std::span<const std::string_view> morceaux);
// Small answers leave at once instead of waiting to be grouped with more
// bytes (a kept connection's next answer would otherwise be delayed).
void envoyerSansAttente(const Socket &socket);

// Ends both directions at once: a thread blocked on this socket returns.
void interrompre(const Socket &socket);
// Ends our direction only: the peer reads the answer, then end-of-stream.
void terminerEcriture(const Socket &socket);

// Local IPv4 address the system would use to reach `ipv4:port` (a UDP
// socket is connected, nothing is sent). Empty when any step fails.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>>
adresseSortanteVers(const std::string &ipv4, std::uint16_t port);

// Client connection to 127.0.0.1:port, for local tools and tests.
[[nodiscard]] Resultat<Socket> connecterBoucleLocale(std::uint16_t port);
// Client connection from the IPv4 address `source` to `destination:port`
// (tests play several devices with the loopback addresses 127.x.y.z).
[[nodiscard]] Resultat<Socket> connecterDepuis(const std::string &source,
                                               const std::string &destination,
                                               std::uint16_t port);

} // namespace kalvor::plateforme
