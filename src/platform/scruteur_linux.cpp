// epoll implementation of the socket watcher; an eventfd carries wake-ups.
#include "platform/scruteur.h"

#include "platform/erreur_systeme.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kalvor::plateforme {

// Lets one thread wait on many sockets through a single epoll descriptor. Each socket is
// registered with a caller-chosen key, which the kernel hands back when the socket is ready. The
// wake-up eventfd sits in the same epoll set under CLE_REVEIL, so a wake-up ends a wait just as a
// ready socket does. Both descriptors start at -1, so a half-finished creation closes only what
// was opened.
struct Scruteur::Interne {
  int epoll = -1;
  int reveil = -1;
  ~Interne() {
    if (epoll >= 0) {
      ::close(epoll);
    }
    if (reveil >= 0) {
      ::close(reveil);
    }
  }
};

Scruteur::Scruteur(std::unique_ptr<Interne> interne)
    : interne_(std::move(interne)) {}
Scruteur::Scruteur(Scruteur &&) noexcept = default;
Scruteur &Scruteur::operator=(Scruteur &&) noexcept = default;
Scruteur::~Scruteur() = default;

Resultat<Scruteur> Scruteur::creer() {
  auto interne = std::make_unique<Interne>();
  interne->epoll = ::epoll_create1(EPOLL_CLOEXEC);
  interne->reveil = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (interne->epoll < 0 || interne->reveil < 0) {
    return Resultat<Scruteur>::echec(texteErreurSysteme(errno));
  }
  epoll_event evenement{};
  evenement.events = EPOLLIN;
  evenement.data.u64 = CLE_REVEIL;
  if (::epoll_ctl(interne->epoll, EPOLL_CTL_ADD, interne->reveil, &evenement) !=
      0) {
    return Resultat<Scruteur>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Scruteur>::succes(Scruteur(std::move(interne)));
}

namespace {
// Level-triggered, as EPOLLET is not set: a socket left unread is reported again at the next wait.
// EPOLLRDHUP also reveals a peer's close while waiting for room to write.
std::uint32_t evenementsPour(Scruteur::Attente attente) {
  return (attente == Scruteur::Attente::Ecriture ? EPOLLOUT : EPOLLIN) |
         EPOLLRDHUP;
}
} // namespace

bool Scruteur::surveiller(const Socket &socket, std::uint64_t cle,
                          Attente attente) {
  epoll_event evenement{};
  evenement.events = evenementsPour(attente);
  evenement.data.u64 = cle;
  return ::epoll_ctl(interne_->epoll, EPOLL_CTL_ADD, socket.descripteur(),
                     &evenement) == 0;
}

bool Scruteur::changerAttente(const Socket &socket, std::uint64_t cle,
                              Attente attente) {
  epoll_event evenement{};
  evenement.events = evenementsPour(attente);
  evenement.data.u64 = cle;
  // EPOLL_CTL_MOD replaces the key along with the events, and fails if the socket was never added.
  return ::epoll_ctl(interne_->epoll, EPOLL_CTL_MOD, socket.descripteur(),
                     &evenement) == 0;
}

void Scruteur::oublier(const Socket &socket) {
  ::epoll_ctl(interne_->epoll, EPOLL_CTL_DEL, socket.descripteur(), nullptr);
}

std::size_t Scruteur::attendre(std::span<std::uint64_t> pretes, int delaiMs) {
  constexpr std::size_t LOT = 256;
  std::array<epoll_event, LOT> evenements{};
  // With 1000 slots, at most 256 keys come back; other ready sockets wait for the next call.
  const int maximum = static_cast<int>(std::min(LOT, pretes.size()));
  const int n =
      ::epoll_wait(interne_->epoll, evenements.data(), maximum, delaiMs);
  // A timeout, an interrupting signal and an error all give 0.
  if (n <= 0) {
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    pretes[static_cast<std::size_t>(i)] = evenements[i].data.u64;
    if (evenements[i].data.u64 == CLE_REVEIL) {
      // Reading resets the counter: three wake-ups leave 3, cleared by one read. Unread, it would
      // end every later wait at once.
      std::uint64_t compte = 0;
      (void)!::read(interne_->reveil, &compte, sizeof compte);
    }
  }
  return static_cast<std::size_t>(n);
}

void Scruteur::reveiller() {
  const std::uint64_t un = 1;
  (void)!::write(interne_->reveil, &un, sizeof un);
}

} // namespace kalvor::plateforme
