/*
 * Wraps blocking IPv4 stream sockets on the loopback address in two move-only owners, one for a
 * listener and one for a connection. A server calls ecouter, then accepter in turn, and each
 * accepted descriptor passes to a ConnexionIpc; connecterLocal yields the same type from the
 * client side. Each descriptor has one owner, with -1 marking an empty one, so early returns close
 * sockets through destructors. System errors come back as strerror text, or as false or an empty
 * optional.
 */
#include "platform/ipc_connexion.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvor::plateforme {

namespace {
sockaddr_in adresseBoucle(std::uint16_t port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}
} // namespace

ConnexionIpc::ConnexionIpc(ConnexionIpc &&autre) noexcept : fd_(autre.fd_) {
  // Emptying the source keeps its destructor from closing the descriptor that now belongs here.
  autre.fd_ = -1;
}

ConnexionIpc &ConnexionIpc::operator=(ConnexionIpc &&autre) noexcept {
  if (this != &autre) {
    fermer();
    fd_ = autre.fd_;
    autre.fd_ = -1;
  }
  return *this;
}

ConnexionIpc::~ConnexionIpc() { fermer(); }

void ConnexionIpc::fermer() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second call harmless: the destructor runs this again, and by then the system may
    // have given the same number to another socket.
    fd_ = -1;
  }
}

void ConnexionIpc::definirDelais(int delaiMs) {
  timeval delai{};
  // Splits milliseconds into seconds and microseconds: 1500 gives 1 s and 500000 µs. Zero means no
  // time-out to the kernel.
  delai.tv_sec = delaiMs / 1000;
  delai.tv_usec = (delaiMs % 1000) * 1000;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
}

Resultat<std::size_t> ConnexionIpc::lire(char *tampon, std::size_t taille) {
  while (true) {
    ssize_t n = ::recv(fd_, tampon, taille, 0);
    if (n >= 0) {
      return Resultat<std::size_t>::succes(static_cast<std::size_t>(n));
    }
    // A signal only interrupts the wait, so the read starts again; an expired delay arrives as
    // another errno and ends in the error text.
    if (errno != EINTR) {
      return Resultat<std::size_t>::echec(std::strerror(errno));
    }
  }
}

bool ConnexionIpc::ecrireTout(std::string_view octets) {
  while (!octets.empty()) {
    // send may take only part of the bytes, so the view shrinks by n until it is empty.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    ssize_t n = ::send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

EcouteurIpc::EcouteurIpc(EcouteurIpc &&autre) noexcept
    : fd_(autre.fd_), port_(autre.port_) {
  autre.fd_ = -1;
}

EcouteurIpc &EcouteurIpc::operator=(EcouteurIpc &&autre) noexcept {
  if (this != &autre) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = autre.fd_;
    port_ = autre.port_;
    autre.fd_ = -1;
  }
  return *this;
}

EcouteurIpc::~EcouteurIpc() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Resultat<EcouteurIpc> EcouteurIpc::ecouter(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Resultat<EcouteurIpc>::echec(std::strerror(errno));
  }
  EcouteurIpc ecouteur;
  ecouteur.fd_ = fd;
  // A restart must be able to take the fixed port back at once (the
  // browser keys its storage by origin, so the port cannot change).
  int oui = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse = adresseBoucle(port);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0 ||
      ::listen(fd, 64) != 0) {
    return Resultat<EcouteurIpc>::echec(std::strerror(errno));
  }
  // Reads the bound address back because with port 0 only the kernel knows which port it picked.
  socklen_t longueur = sizeof adresse;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&adresse), &longueur) !=
      0) {
    return Resultat<EcouteurIpc>::echec(std::strerror(errno));
  }
  ecouteur.port_ = ntohs(adresse.sin_port);
  return Resultat<EcouteurIpc>::succes(std::move(ecouteur));
}

std::optional<ConnexionIpc> EcouteurIpc::accepter(int delaiMs) {
  pollfd attente{fd_, POLLIN, 0};
  // Zero is an expired delay and a negative value an error; both give no connection. A negative
  // delaiMs would wait without limit.
  if (::poll(&attente, 1, delaiMs) <= 0) {
    return std::nullopt;
  }
  int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) {
    return std::nullopt;
  }
  // Sends small writes at once instead of holding them back to be grouped.
  int oui = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
  return ConnexionIpc(client);
}

Resultat<ConnexionIpc> connecterLocal(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Resultat<ConnexionIpc>::echec(std::strerror(errno));
  }
  ConnexionIpc connexion(fd);
  sockaddr_in adresse = adresseBoucle(port);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) !=
      0) {
    return Resultat<ConnexionIpc>::echec(std::strerror(errno));
  }
  return Resultat<ConnexionIpc>::succes(std::move(connexion));
}

} // namespace kalvor::plateforme
