// Waiting on many sockets at once, so that idle or slow connections hold
// no thread: the HTTP server's event loop is its only user.
#pragma once

#include "commun/resultat.h"
#include "platform/socket.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kalvor::plateforme {

// Key reported when `reveiller` was called.
inline constexpr std::uint64_t CLE_REVEIL = ~std::uint64_t{0};

class Scruteur {
public:
  [[nodiscard]] static Resultat<Scruteur> creer();
  Scruteur(Scruteur &&) noexcept;
  Scruteur &operator=(Scruteur &&) noexcept;
  Scruteur(const Scruteur &) = delete;
  Scruteur &operator=(const Scruteur &) = delete;
  ~Scruteur();

  enum class Attente {
    Lecture,  // reported while the socket has bytes to read (or closed)
    Ecriture, // reported while it can take more bytes (or failed)
  };
  [[nodiscard]] bool surveiller(const Socket &socket, std::uint64_t cle,
                                Attente attente = Attente::Lecture);
  // What a socket already watched is waited for (an answer that the send
  // buffer did not take whole waits for room, then for the next request).
  [[nodiscard]] bool changerAttente(const Socket &socket, std::uint64_t cle,
                                    Attente attente);
  // Must be called before the socket is closed or handed elsewhere.
  void oublier(const Socket &socket);
  // Waits at most `delaiMs`; writes the keys of ready sockets into `pretes`
  // and returns how many. A wake-up from `reveiller` gives CLE_REVEIL.
  [[nodiscard]] std::size_t attendre(std::span<std::uint64_t> pretes,
                                     int delaiMs);
  // Ends the current or next wait early; safe from any thread.
  void reveiller();

  struct Interne;

private:
  explicit Scruteur(std::unique_ptr<Interne> interne);
  std::unique_ptr<Interne> interne_;
};

} // namespace kalvor::plateforme
