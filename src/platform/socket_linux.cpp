// Linux implementation of the socket layer (a Windows one sits beside it).
#include "platform/socket.h"

#include "platform/erreur_systeme.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace kalvor::plateforme {
namespace {

// Turns each operation of the socket layer into IPv4 system calls on a descriptor held by a
// `Socket`, so an early return closes whatever was opened. A server binds with `lierEcouteurTcp`
// and takes peers with `accepter`; `rendreNonBloquant` or `configurerConnexion` then decides
// whether `lire` and `ecrireTout` come back at once or wait up to a time-out. Set-up calls report
// failure as the system's text for `errno`, while reads and writes use plain return values.
// Nothing is shared between calls except the `Socket` passed in.
constexpr int FILE_ATTENTE_CONNEXIONS = 1024;

// Splits milliseconds because `tv_usec` must stay below one million: 1500 gives 1 s and 500000 µs.
// 0 gives a zero timeval, which the socket time-out options take as "no time-out".
timeval versTimeval(int millisecondes) {
  timeval tv{};
  tv.tv_sec = millisecondes / 1000;
  tv.tv_usec = static_cast<suseconds_t>((millisecondes % 1000) * 1000);
  return tv;
}

} // namespace

// The source is left at -1, so only one of the two destructors closes the descriptor.
Socket::Socket(Socket &&autre) noexcept : descripteur_(autre.descripteur_) {
  autre.descripteur_ = -1;
}

Socket &Socket::operator=(Socket &&autre) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &autre) {
    fermer();
    descripteur_ = autre.descripteur_;
    autre.descripteur_ = -1;
  }
  return *this;
}

Socket::~Socket() { fermer(); }

void Socket::fermer() {
  // Makes a second call, or one on an empty or moved-from `Socket`, do nothing.
  if (descripteur_ >= 0) {
    ::close(descripteur_);
    // The kernel reuses descriptor numbers quickly: closing the old number again could close
    // another thread's new file or socket.
    descripteur_ = -1;
  }
}

Resultat<Socket> lierEcouteurTcp(std::uint16_t port, Portee portee) {
  // SOCK_CLOEXEC keeps the listener out of programs started by exec, which would otherwise hold
  // the port open.
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  // Lets a restarted server take its port back while old connections linger
  // in TIME_WAIT; a second live listener on the same port is still refused.
  int oui = 1;
  ::setsockopt(s.descripteur(), SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  // The INADDR constants are in host order, while `sockaddr_in` wants address and port in network
  // order.
  adresse.sin_addr.s_addr =
      htonl(portee == Portee::BoucleLocale ? INADDR_LOOPBACK : INADDR_ANY);
  adresse.sin_port = htons(port);
  // The `||` stops at the first failing call, so `errno` belongs to that one.
  if (::bind(s.descripteur(), reinterpret_cast<sockaddr *>(&adresse),
             sizeof adresse) != 0 ||
      ::listen(s.descripteur(), FILE_ATTENTE_CONNEXIONS) != 0) {
    // The text is built before `s` is destroyed, so closing the descriptor cannot change `errno`
    // first.
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Socket>::succes(std::move(s));
}

// The way to learn the port picked after binding to port 0. The port comes back in network order:
// without `ntohs`, 47820 (bytes BA CC) would read as 52410 on a little-endian machine.
Resultat<std::uint16_t> portLocal(const Socket &socket) {
  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  if (::getsockname(socket.descripteur(),
                    reinterpret_cast<sockaddr *>(&adresse), &taille) != 0) {
    return Resultat<std::uint16_t>::echec(texteErreurSysteme(errno));
  }
  return Resultat<std::uint16_t>::succes(ntohs(adresse.sin_port));
}

Resultat<Rien> rendreNonBloquant(const Socket &socket) {
  // The current flags are read first because F_SETFL replaces the whole set.
  const int drapeaux = ::fcntl(socket.descripteur(), F_GETFL, 0);
  if (drapeaux < 0 ||
      ::fcntl(socket.descripteur(), F_SETFL, drapeaux | O_NONBLOCK) != 0) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Rien>::succes({});
}

namespace {
// `sin_addr` holds its bytes in network order, so reading them from first to last gives the dotted
// form on any processor, with no `ntohl`.
std::string texteIpv4(const sockaddr_in &adresse) {
  const auto *o = reinterpret_cast<const unsigned char *>(&adresse.sin_addr);
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." +
         std::to_string(o[2]) + "." + std::to_string(o[3]);
}
} // namespace

Acceptation accepter(const Socket &ecouteur) {
  Acceptation resultat;
  // accept4 without SOCK_NONBLOCK gives a blocking socket whatever the
  // listener's mode.
  sockaddr_in distante{};
  socklen_t tailleDistante = sizeof distante;
  const int fd =
      ::accept4(ecouteur.descripteur(), reinterpret_cast<sockaddr *>(&distante),
                &tailleDistante, SOCK_CLOEXEC);
  // 0 is a valid descriptor, hence `>=`.
  if (fd >= 0) {
    resultat.issue = IssueAccept::Connexion;
    resultat.connexion = Socket(fd);
    if (distante.sin_family == AF_INET) {
      resultat.adresseDistante = texteIpv4(distante);
    }
    sockaddr_in locale{};
    socklen_t tailleLocale = sizeof locale;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&locale),
                      &tailleLocale) == 0 &&
        locale.sin_family == AF_INET) {
      resultat.adresseLocale =
          texteIpv4(locale) + ":" + std::to_string(ntohs(locale.sin_port));
    }
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // Not an error: the caller can go back to waiting.
    resultat.issue = IssueAccept::AucuneEnAttente;
  } else {
    resultat.issue = IssueAccept::Echec;
  }
  return resultat;
}

// Both a time-out (0) and a failed poll (-1) give false. A peer that closed or a socket in error
// counts as readable, and the next `lire` tells which. A negative `delaiMs` waits without limit.
bool attendreLisible(const Socket &socket, int delaiMs) {
  pollfd attente{};
  attente.fd = socket.descripteur();
  attente.events = POLLIN;
  return ::poll(&attente, 1, delaiMs) > 0;
}

Resultat<Rien> configurerConnexion(const Socket &socket, int delaiLectureMs,
                                   int delaiEcritureMs) {
  const int fd = socket.descripteur();
  const int drapeaux = ::fcntl(fd, F_GETFL, 0);
  // The time-outs below act only on blocking calls, so O_NONBLOCK is removed first, leaving the
  // other flags alone.
  if (drapeaux < 0 || ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  // The two directions are independent; a delay of 0 leaves that direction waiting without limit.
  const timeval lecture = versTimeval(delaiLectureMs);
  const timeval ecriture = versTimeval(delaiEcritureMs);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &lecture, sizeof lecture) !=
          0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ecriture, sizeof ecriture) !=
          0) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  // Answers are written in one go; waiting for more data would only add
  // latency before the close.
  int oui = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
  return Resultat<Rien>::succes({});
}

// `tampon` must not be empty: a zero-length read also returns 0, which the caller takes for a
// closed peer.
long lire(const Socket &socket, std::span<char> tampon) {
  for (;;) {
    const ssize_t n =
        ::recv(socket.descripteur(), tampon.data(), tampon.size(), 0);
    // A signal arrived before any byte did; nothing was lost, so the read starts again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Linux reports an expired SO_RCVTIMEO with the same code as an empty non-blocking socket.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return LECTURE_A_REPRENDRE;
    }
    return static_cast<long>(n);
  }
}

// `send` may take only part of the bytes, so the view shrinks from the front until nothing is
// left. An empty view succeeds without a system call.
bool ecrireTout(const Socket &socket, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = ::send(socket.descripteur(), octets.data(), octets.size(),
                             MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Also reached when a send time-out expires or a non-blocking buffer is full. Some bytes may
    // already have gone out, so the caller cannot simply send the whole text again.
    if (n <= 0) {
      return false;
    }
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ecrireTout(const Socket &socket,
                std::span<const std::string_view> morceaux,
                int delaiAttenteMs) {
  std::vector<iovec> vecteurs;
  vecteurs.reserve(morceaux.size());
  // Empty pieces are dropped: a list made only of them would make `sendmsg` return 0, which is
  // read below as a failure.
  for (const auto &m : morceaux) {
    if (!m.empty()) {
      // iovec is not const-correct; sendmsg only reads the bytes.
      vecteurs.push_back(iovec{const_cast<char *>(m.data()), m.size()});
    }
  }
  // Index of the first piece not yet fully sent; everything before it is done.
  std::size_t premier = 0;
  while (premier < vecteurs.size()) {
    msghdr message{};
    message.msg_iov = vecteurs.data() + premier;
    // At most 64 pieces go into one call, so 100 pieces need at least two rounds.
    message.msg_iovlen = std::min<std::size_t>(vecteurs.size() - premier, 64);
    const ssize_t n = ::sendmsg(socket.descripteur(), &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        delaiAttenteMs > 0) {
      pollfd attente{};
      attente.fd = socket.descripteur();
      attente.events = POLLOUT;
      // Each wait gets the full delay again, so a slow peer that keeps taking a little can hold
      // the call far longer than `delaiAttenteMs`.
      if (::poll(&attente, 1, delaiAttenteMs) > 0) {
        continue;
      }
      return false;
    }
    if (n <= 0) {
      return false;
    }
    auto reste = static_cast<std::size_t>(n);
    // Skips the pieces sent whole. With pieces of 100 and 50 bytes and 120 sent, the first is
    // passed and `reste` is 20.
    while (premier < vecteurs.size() && reste >= vecteurs[premier].iov_len) {
      reste -= vecteurs[premier].iov_len;
      ++premier;
    }
    // The next piece went out in part: in that example it restarts 20 bytes further on, with 30
    // left. The index is still in range, as the kernel never reports more bytes than it was given.
    if (reste > 0) {
      vecteurs[premier].iov_base =
          static_cast<char *>(vecteurs[premier].iov_base) + reste;
      vecteurs[premier].iov_len -= reste;
    }
  }
  return true;
}

long ecrireSansAttendre(const Socket &socket,
                        std::span<const std::string_view> morceaux) {
  // A fixed array avoids an allocation for each answer.
  std::array<iovec, 64> vecteurs{};
  std::size_t nombre = 0;
  for (const auto &m : morceaux) {
    if (m.empty()) {
      continue;
    }
    // Nothing has been sent yet, so 0 is exact and the caller still holds the whole answer.
    if (nombre == vecteurs.size()) {
      return 0; // too many pieces for one call: the caller's slow path
    }
    // iovec is not const-correct; sendmsg only reads the bytes.
    vecteurs[nombre++] = iovec{const_cast<char *>(m.data()), m.size()};
  }
  msghdr message{};
  message.msg_iov = vecteurs.data();
  message.msg_iovlen = nombre;
  // MSG_DONTWAIT applies to this one call, so even a blocking socket does not wait here. The loop
  // repeats only after a signal.
  for (;;) {
    const ssize_t n =
        ::sendmsg(socket.descripteur(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      return static_cast<long>(n);
    }
    if (errno == EINTR) {
      continue;
    }
    // A full buffer is no failure: 0 bytes were taken and the caller keeps them all.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

// Turns off Nagle's algorithm. The result is ignored, since a refusal costs only some delay.
void envoyerSansAttente(const Socket &socket) {
  int oui = 1;
  ::setsockopt(socket.descripteur(), IPPROTO_TCP, TCP_NODELAY, &oui,
               sizeof oui);
}

// The descriptor stays open and owned by its `Socket`. Closing it from another thread instead
// could let its number be reused while the blocked call still holds it.
void interrompre(const Socket &socket) {
  ::shutdown(socket.descripteur(), SHUT_RDWR);
}

void terminerEcriture(const Socket &socket) {
  ::shutdown(socket.descripteur(), SHUT_WR);
}

std::optional<std::array<std::uint8_t, 4>>
adresseSortanteVers(const std::string &ipv4, std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    return std::nullopt;
  }
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  locale.sin_addr.s_addr = htonl(INADDR_ANY);
  // Any address and port 0: the choice of the local address is left to `connect`.
  if (::bind(s.descripteur(), reinterpret_cast<sockaddr *>(&locale),
             sizeof locale) != 0) {
    return std::nullopt;
  }
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  // `inet_pton` returns 1 only for a well-formed dotted address; a host name is refused, not
  // looked up. `connect` on a UDP socket then picks the route, and with it the local address.
  if (::inet_pton(AF_INET, ipv4.c_str(), &distante.sin_addr) != 1 ||
      ::connect(s.descripteur(), reinterpret_cast<sockaddr *>(&distante),
                sizeof distante) != 0) {
    return std::nullopt;
  }
  sockaddr_in choisie{};
  socklen_t taille = sizeof choisie;
  if (::getsockname(s.descripteur(), reinterpret_cast<sockaddr *>(&choisie),
                    &taille) != 0 ||
      choisie.sin_family != AF_INET) {
    return std::nullopt;
  }
  const std::uint32_t valeur = ntohl(choisie.sin_addr.s_addr);
  return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(valeur >> 24),
                                     static_cast<std::uint8_t>(valeur >> 16),
                                     static_cast<std::uint8_t>(valeur >> 8),
                                     static_cast<std::uint8_t>(valeur)};
}

Resultat<Socket> connecterBoucleLocale(std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(port);
  // The socket is blocking, so this returns once the connection is made or refused.
  if (::connect(s.descripteur(), reinterpret_cast<sockaddr *>(&adresse),
                sizeof adresse) != 0) {
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Socket>::succes(std::move(s));
}

Resultat<Socket> connecterDepuis(const std::string &source,
                                 const std::string &destination,
                                 std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valide()) {
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  // The port stays 0, so the system picks a free one and several connections can share a source
  // address.
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  if (::inet_pton(AF_INET, source.c_str(), &locale.sin_addr) != 1 ||
      ::inet_pton(AF_INET, destination.c_str(), &distante.sin_addr) != 1) {
    // Fixed text, because malformed input does not set `errno`.
    return Resultat<Socket>::echec("adresse IPv4 invalide");
  }
  // Binding comes before connecting: it is what makes the peer see `source` as the remote address.
  if (::bind(s.descripteur(), reinterpret_cast<sockaddr *>(&locale),
             sizeof locale) != 0 ||
      ::connect(s.descripteur(), reinterpret_cast<sockaddr *>(&distante),
                sizeof distante) != 0) {
    return Resultat<Socket>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Socket>::succes(std::move(s));
}

} // namespace kalvor::plateforme
