// Winsock implementation of the socket layer (the Linux one sits beside it).
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/texte_windows.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kalvor::plateforme {
namespace {

// Turns each operation of the socket layer into Winsock calls on a handle held by a `Socket`.
// Sockets opened here come from `nouveau`, which starts Winsock first; accepted ones are adjusted
// in `accepter` to be blocking and not inherited. `natif` converts the stored handle for each
// call, and `erreurWinsock` turns the thread's last error into text, so it has to run before
// another Winsock call. Reads and writes report through plain return values, with `WSAEWOULDBLOCK`
// kept apart from real failures.
constexpr int FILE_ATTENTE_CONNEXIONS = SOMAXCONN;

// Winsock must be started before the first socket call of the process; it
// stays started until exit (the system releases it with the process).
void demarrerWinsock() {
  // Threads arriving together wait here until the first has finished starting Winsock, so none
  // opens a socket too early.
  static std::once_flag fait;
  std::call_once(fait, [] {
    WSADATA donnees{};
    ::WSAStartup(MAKEWORD(2, 2), &donnees);
  });
}

// Winsock keeps its error code per thread and does not use `errno`. Call this straight after the
// failing call, before another one replaces the code.
std::string erreurWinsock() {
  return windows::messageSysteme(static_cast<DWORD>(::WSAGetLastError()));
}

// Lends the handle for one call; the `Socket` still owns it and closes it.
SOCKET natif(const Socket &socket) {
  return static_cast<SOCKET>(socket.descripteur());
}

// `type` is SOCK_STREAM or SOCK_DGRAM; protocol 0 lets the system choose TCP or UDP from it.
// Failure gives an invalid `Socket`, and the caller reads the reason with `erreurWinsock`.
Socket nouveau(int type) {
  demarrerWinsock();
  // WSA_FLAG_NO_HANDLE_INHERIT: a child process never keeps our port open.
  const SOCKET s =
      ::WSASocketW(AF_INET, type, 0, nullptr, 0,
                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  // Maps Winsock's failure value to the layer's own, which is what `valide` tests.
  return Socket(s == INVALID_SOCKET ? SOCKET_ABSENT
                                    : static_cast<DescripteurSocket>(s));
}

} // namespace

// The source gives up its handle, so the handle is closed once.
Socket::Socket(Socket &&autre) noexcept : descripteur_(autre.descripteur_) {
  autre.descripteur_ = SOCKET_ABSENT;
}

Socket &Socket::operator=(Socket &&autre) noexcept {
  // A self-move would otherwise close the handle it is meant to keep.
  if (this != &autre) {
    fermer();
    descripteur_ = autre.descripteur_;
    autre.descripteur_ = SOCKET_ABSENT;
  }
  return *this;
}

Socket::~Socket() { fermer(); }

void Socket::fermer() {
  // The handle is unsigned, so absence is tested by equality and not by sign as on Linux.
  if (descripteur_ != SOCKET_ABSENT) {
    ::closesocket(static_cast<SOCKET>(descripteur_));
    // Forgetting the handle lets the destructor run after an explicit `fermer` without closing a
    // value the system may have given out again.
    descripteur_ = SOCKET_ABSENT;
  }
}

Resultat<Socket> lierEcouteurTcp(std::uint16_t port, Portee portee) {
  Socket s = nouveau(SOCK_STREAM);
  if (!s.valide()) {
    return Resultat<Socket>::echec(erreurWinsock());
  }
  // Windows lets a second program bind the same port with SO_REUSEADDR and
  // steal its connections; the exclusive flag refuses any other listener,
  // while TIME_WAIT leftovers never block a restart there.
  BOOL oui = TRUE;
  ::setsockopt(natif(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char *>(&oui), sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  // Host order to network order, for the address here and the port below.
  adresse.sin_addr.s_addr =
      htonl(portee == Portee::BoucleLocale ? INADDR_LOOPBACK : INADDR_ANY);
  adresse.sin_port = htons(port);
  // The exclusive flag above must already be set at this point, as it governs the bind.
  if (::bind(natif(s), reinterpret_cast<sockaddr *>(&adresse),
             sizeof adresse) != 0 ||
      ::listen(natif(s), FILE_ATTENTE_CONNEXIONS) != 0) {
    // The message is built before `s` is destroyed, so `closesocket` cannot replace the error
    // code.
    return Resultat<Socket>::echec(erreurWinsock());
  }
  return Resultat<Socket>::succes(std::move(s));
}

// The socket must be bound already, or Winsock refuses the call. After a bind to port 0 this gives
// the port the system chose.
Resultat<std::uint16_t> portLocal(const Socket &socket) {
  sockaddr_in adresse{};
  int taille = sizeof adresse;
  if (::getsockname(natif(socket), reinterpret_cast<sockaddr *>(&adresse),
                    &taille) != 0) {
    return Resultat<std::uint16_t>::echec(erreurWinsock());
  }
  return Resultat<std::uint16_t>::succes(ntohs(adresse.sin_port));
}

// A non-zero FIONBIO argument turns non-blocking mode on. Winsock offers no call to read the mode
// back, so it is simply set.
Resultat<Rien> rendreNonBloquant(const Socket &socket) {
  u_long oui = 1;
  if (::ioctlsocket(natif(socket), FIONBIO, &oui) != 0) {
    return Resultat<Rien>::echec(erreurWinsock());
  }
  return Resultat<Rien>::succes({});
}

namespace {
std::string texteIpv4(const sockaddr_in &adresse) {
  const auto *o = reinterpret_cast<const unsigned char *>(&adresse.sin_addr);
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." +
         std::to_string(o[2]) + "." + std::to_string(o[3]);
}
} // namespace

Acceptation accepter(const Socket &ecouteur) {
  Acceptation resultat;
  sockaddr_in distante{};
  int tailleDistante = sizeof distante;
  const SOCKET s =
      ::accept(natif(ecouteur), reinterpret_cast<sockaddr *>(&distante),
               &tailleDistante);
  // SOCKET is unsigned: a `>= 0` test as on Linux would accept a failure too.
  if (s != INVALID_SOCKET) {
    if (distante.sin_family == AF_INET) {
      resultat.adresseDistante = texteIpv4(distante);
    }
    sockaddr_in locale{};
    int tailleLocale = sizeof locale;
    // The accepted socket knows the exact address the peer dialled, even when the listener covers
    // all interfaces. On failure `adresseLocale` stays empty and the connection is kept.
    if (::getsockname(s, reinterpret_cast<sockaddr *>(&locale),
                      &tailleLocale) == 0 &&
        locale.sin_family == AF_INET) {
      resultat.adresseLocale =
          texteIpv4(locale) + ":" + std::to_string(ntohs(locale.sin_port));
    }
    // An accepted socket inherits the listener's non-blocking mode on
    // Windows; the callers expect a blocking one, as on Linux.
    u_long non = 0;
    ::ioctlsocket(s, FIONBIO, &non);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    resultat.issue = IssueAccept::Connexion;
    // From here the handle has an owner that closes it.
    resultat.connexion = Socket(static_cast<DescripteurSocket>(s));
  } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
    // Only a non-blocking listener gets here: no peer is waiting, which is not a failure.
    resultat.issue = IssueAccept::AucuneEnAttente;
  } else {
    resultat.issue = IssueAccept::Echec;
  }
  return resultat;
}

// True also for a closed or failed connection, which the next `lire` then reports. A time-out
// gives 0 and an error gives -1, both false; a negative `delaiMs` waits without limit.
bool attendreLisible(const Socket &socket, int delaiMs) {
  WSAPOLLFD attente{};
  attente.fd = natif(socket);
  attente.events = POLLRDNORM;
  return ::WSAPoll(&attente, 1, delaiMs) > 0;
}

Resultat<Rien> configurerConnexion(const Socket &socket, int delaiLectureMs,
                                   int delaiEcritureMs) {
  // Back to blocking mode first: the time-outs set below have no effect on calls that never wait.
  u_long non = 0;
  if (::ioctlsocket(natif(socket), FIONBIO, &non) != 0) {
    return Resultat<Rien>::echec(erreurWinsock());
  }
  // Winsock takes its time-outs as a DWORD of milliseconds, not a timeval.
  const DWORD lecture = static_cast<DWORD>(delaiLectureMs);
  // 0 means no time-out in either direction.
  const DWORD ecriture = static_cast<DWORD>(delaiEcritureMs);
  if (::setsockopt(natif(socket), SOL_SOCKET, SO_RCVTIMEO,
                   reinterpret_cast<const char *>(&lecture),
                   sizeof lecture) != 0 ||
      ::setsockopt(natif(socket), SOL_SOCKET, SO_SNDTIMEO,
                   reinterpret_cast<const char *>(&ecriture),
                   sizeof ecriture) != 0) {
    return Resultat<Rien>::echec(erreurWinsock());
  }
  // Sends small answers without waiting to group them; a refusal is ignored because it costs only
  // delay.
  BOOL oui = TRUE;
  ::setsockopt(natif(socket), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char *>(&oui), sizeof oui);
  return Resultat<Rien>::succes({});
}

// For connections that do not go through `configurerConnexion`, which sets the same option itself.
void envoyerSansAttente(const Socket &socket) {
  BOOL oui = TRUE;
  ::setsockopt(natif(socket), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char *>(&oui), sizeof oui);
}

long lire(const Socket &socket, std::span<char> tampon) {
  // `recv` takes an int length, and a size above INT_MAX would not fit. The cap is 1073741824
  // bytes; a larger buffer is just filled less per call.
  const int taille =
      static_cast<int>(std::min<std::size_t>(tampon.size(), 1u << 30));
  const int n = ::recv(natif(socket), tampon.data(), taille, 0);
  if (n == SOCKET_ERROR) {
    // Read at once and kept, since two codes are compared.
    const int code = ::WSAGetLastError();
    // A blocking socket whose time-out ran out reports WSAETIMEDOUT.
    if (code == WSAEWOULDBLOCK || code == WSAETIMEDOUT) {
      return LECTURE_A_REPRENDRE;
    }
    return -1;
  }
  // Positive for bytes read, 0 once the peer has closed.
  return n;
}

bool ecrireTout(const Socket &socket, std::string_view octets) {
  while (!octets.empty()) {
    // The same int limit as in `lire`: 3 GiB of data goes out in at least three calls.
    const int taille =
        static_cast<int>(std::min<std::size_t>(octets.size(), 1u << 30));
    const int n = ::send(natif(socket), octets.data(), taille, 0);
    // A full buffer on a non-blocking socket also ends here, and earlier rounds may already have
    // sent part of the data.
    if (n <= 0) {
      return false;
    }
    // `send` may accept fewer bytes than asked, so only those are dropped from the front.
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ecrireTout(const Socket &socket,
                std::span<const std::string_view> morceaux,
                int delaiAttenteMs) {
  std::vector<WSABUF> vecteurs;
  vecteurs.reserve(morceaux.size());
  // Leaving out empty pieces means that 0 bytes sent can be treated as a failure below, and that
  // an all-empty list succeeds without a call.
  for (const auto &m : morceaux) {
    if (!m.empty()) {
      // WSABUF is not const-correct; WSASend only reads the bytes.
      vecteurs.push_back(
          WSABUF{static_cast<ULONG>(m.size()), const_cast<char *>(m.data())});
    }
  }
  std::size_t premier = 0;
  while (premier < vecteurs.size()) {
    DWORD envoyes = 0;
    // Counts buffers, not bytes: up to 64 per call, starting at the first unfinished one.
    const auto nombre = static_cast<DWORD>(
        std::min<std::size_t>(vecteurs.size() - premier, 64));
    if (::WSASend(natif(socket), vecteurs.data() + premier, nombre, &envoyes, 0,
                  nullptr, nullptr) != 0) {
      // Only a full send buffer is worth waiting for; another error, or a delay of 0, ends the
      // write.
      if (::WSAGetLastError() != WSAEWOULDBLOCK || delaiAttenteMs <= 0) {
        return false;
      }
      WSAPOLLFD attente{natif(socket), POLLWRNORM, 0};
      // The delay starts afresh at each wait, so it bounds one pause and not the whole write.
      if (::WSAPoll(&attente, 1, delaiAttenteMs) > 0) {
        continue;
      }
      return false;
    }
    if (envoyes == 0) {
      return false;
    }
    std::size_t reste = envoyes;
    // Passes over the buffers sent whole. With lengths 100 and 50 and 120 bytes sent, `premier`
    // moves to the second and `reste` becomes 20.
    while (premier < vecteurs.size() && reste >= vecteurs[premier].len) {
      reste -= vecteurs[premier].len;
      ++premier;
    }
    // That second buffer then starts 20 bytes later with 30 left. When a send ends exactly on a
    // boundary, `reste` is 0 and nothing is adjusted.
    if (reste > 0) {
      vecteurs[premier].buf += reste;
      vecteurs[premier].len -= static_cast<ULONG>(reste);
    }
  }
  return true;
}

// The socket must already be non-blocking: no flag here asks for it per call, and on a blocking
// socket `WSASend` may wait for room.
long ecrireSansAttendre(const Socket &socket,
                        std::span<const std::string_view> morceaux) {
  std::array<WSABUF, 64> vecteurs{};
  DWORD nombre = 0;
  for (const auto &m : morceaux) {
    if (m.empty()) {
      continue;
    }
    // Reached at the 65th non-empty piece, before anything is sent, so the caller can still send
    // everything another way.
    if (nombre == vecteurs.size()) {
      return 0; // too many pieces for one call: the caller's slow path
    }
    // WSABUF is not const-correct; WSASend only reads the bytes.
    vecteurs[nombre++] =
        WSABUF{static_cast<ULONG>(m.size()), const_cast<char *>(m.data())};
  }
  DWORD envoyes = 0;
  if (::WSASend(natif(socket), vecteurs.data(), nombre, &envoyes, 0, nullptr,
                nullptr) != 0) {
    // A full buffer means 0 bytes taken, and the caller keeps the whole answer; other errors give
    // -1.
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
  // May be less than the total; the caller passes on the rest from this offset.
  return static_cast<long>(envoyes);
}

// Stops traffic but leaves the handle open, so its `Socket` still closes it and the value is not
// reused under a blocked thread.
void interrompre(const Socket &socket) { ::shutdown(natif(socket), SD_BOTH); }

void terminerEcriture(const Socket &socket) {
  ::shutdown(natif(socket), SD_SEND);
}

std::optional<std::array<std::uint8_t, 4>>
adresseSortanteVers(const std::string &ipv4, std::uint16_t port) {
  Socket s = nouveau(SOCK_DGRAM);
  if (!s.valide()) {
    return std::nullopt;
  }
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  // `connect` on an unbound UDP socket also binds it, choosing the local address from the route.
  // Text that is not a dotted IPv4 address is refused before that.
  if (::inet_pton(AF_INET, ipv4.c_str(), &distante.sin_addr) != 1 ||
      ::connect(natif(s), reinterpret_cast<sockaddr *>(&distante),
                sizeof distante) != 0) {
    return std::nullopt;
  }
  sockaddr_in choisie{};
  int taille = sizeof choisie;
  if (::getsockname(natif(s), reinterpret_cast<sockaddr *>(&choisie),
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
  Socket s = nouveau(SOCK_STREAM);
  if (!s.valide()) {
    return Resultat<Socket>::echec(erreurWinsock());
  }
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(port);
  // Blocks until the connection is accepted or refused.
  if (::connect(natif(s), reinterpret_cast<sockaddr *>(&adresse),
                sizeof adresse) != 0) {
    return Resultat<Socket>::echec(erreurWinsock());
  }
  return Resultat<Socket>::succes(std::move(s));
}

Resultat<Socket> connecterDepuis(const std::string &source,
                                 const std::string &destination,
                                 std::uint16_t port) {
  Socket s = nouveau(SOCK_STREAM);
  if (!s.valide()) {
    return Resultat<Socket>::echec(erreurWinsock());
  }
  // The port is left at 0, so the system assigns a free one for each connection.
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(port);
  if (::inet_pton(AF_INET, source.c_str(), &locale.sin_addr) != 1 ||
      ::inet_pton(AF_INET, destination.c_str(), &distante.sin_addr) != 1) {
    // `inet_pton` returns 0 for malformed text without setting an error code, hence the fixed
    // message.
    return Resultat<Socket>::echec("adresse IPv4 invalide");
  }
  // The bind fixes the address the peer will see, so it must precede the connect.
  if (::bind(natif(s), reinterpret_cast<sockaddr *>(&locale), sizeof locale) !=
          0 ||
      ::connect(natif(s), reinterpret_cast<sockaddr *>(&distante),
                sizeof distante) != 0) {
    return Resultat<Socket>::echec(erreurWinsock());
  }
  return Resultat<Socket>::succes(std::move(s));
}

} // namespace kalvor::plateforme
