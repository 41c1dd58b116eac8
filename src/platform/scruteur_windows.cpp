// WSAPoll implementation of the socket watcher. Windows has no eventfd: a
// UDP socket bound to the loopback and connected to itself carries the
// wake-ups, so that one WSAPoll call waits on sockets and wake-ups alike.
#include "platform/scruteur.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "commun/verrous.h"
#include "platform/texte_windows.h"

#include <algorithm>
#include <vector>

namespace kalvor::plateforme {

struct Scruteur::Interne {
  Socket reveil;
  Mutex verrou;
  // Watched sockets with their keys; copied into the poll array at each
  // wait, so that a socket added meanwhile is seen after a wake-up.
  struct Surveille {
    SOCKET socket;
    std::uint64_t cle;
    SHORT evenements; // POLLRDNORM or POLLWRNORM
  };
  std::vector<Surveille> surveilles GUARDED_BY(verrou);
};

namespace {

void envoyerReveil(const Socket &reveil) {
  const char octet = 1;
  ::send(static_cast<SOCKET>(reveil.descripteur()), &octet, 1, 0);
}

} // namespace

Scruteur::Scruteur(std::unique_ptr<Interne> interne)
    : interne_(std::move(interne)) {}
Scruteur::Scruteur(Scruteur &&) noexcept = default;
Scruteur &Scruteur::operator=(Scruteur &&) noexcept = default;
Scruteur::~Scruteur() = default;

Resultat<Scruteur> Scruteur::creer() {
  auto interne = std::make_unique<Interne>();
  // connecterBoucleLocale starts Winsock; a plain socket() here would not.
  (void)adresseSortanteVers("127.0.0.1", 9);
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    return Resultat<Scruteur>::echec(
        windows::messageSysteme(static_cast<DWORD>(::WSAGetLastError())));
  }
  interne->reveil = Socket(static_cast<DescripteurSocket>(s));
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int taille = sizeof adresse;
  u_long oui = 1;
  if (::bind(s, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr *>(&adresse), &taille) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) !=
          0 ||
      ::ioctlsocket(s, FIONBIO, &oui) != 0) {
    return Resultat<Scruteur>::echec(
        windows::messageSysteme(static_cast<DWORD>(::WSAGetLastError())));
  }
  return Resultat<Scruteur>::succes(Scruteur(std::move(interne)));
}

bool Scruteur::surveiller(const Socket &socket, std::uint64_t cle,
                          Attente attente) {
  {
    Verrou verrou(interne_->verrou);
    interne_->surveilles.push_back(
        {static_cast<SOCKET>(socket.descripteur()), cle,
         static_cast<SHORT>(attente == Attente::Ecriture ? POLLWRNORM
                                                         : POLLRDNORM)});
  }
  // A wait already under way polls the old list: it starts again.
  envoyerReveil(interne_->reveil);
  return true;
}

bool Scruteur::changerAttente(const Socket &socket, std::uint64_t cle,
                              Attente attente) {
  {
    Verrou verrou(interne_->verrou);
    const auto s = static_cast<SOCKET>(socket.descripteur());
    for (auto &surveille : interne_->surveilles) {
      if (surveille.socket == s) {
        surveille.cle = cle;
        surveille.evenements = static_cast<SHORT>(
            attente == Attente::Ecriture ? POLLWRNORM : POLLRDNORM);
      }
    }
  }
  envoyerReveil(interne_->reveil);
  return true;
}

void Scruteur::oublier(const Socket &socket) {
  Verrou verrou(interne_->verrou);
  const auto s = static_cast<SOCKET>(socket.descripteur());
  std::erase_if(interne_->surveilles,
                [s](const auto &surveille) { return surveille.socket == s; });
}

std::size_t Scruteur::attendre(std::span<std::uint64_t> pretes, int delaiMs) {
  std::vector<WSAPOLLFD> attente;
  std::vector<std::uint64_t> cles;
  attente.push_back(WSAPOLLFD{
      static_cast<SOCKET>(interne_->reveil.descripteur()), POLLRDNORM, 0});
  cles.push_back(CLE_REVEIL);
  {
    Verrou verrou(interne_->verrou);
    for (const auto &surveille : interne_->surveilles) {
      attente.push_back(WSAPOLLFD{surveille.socket, surveille.evenements, 0});
      cles.push_back(surveille.cle);
    }
  }
  const int n =
      ::WSAPoll(attente.data(), static_cast<ULONG>(attente.size()), delaiMs);
  if (n <= 0) {
    return 0;
  }
  std::size_t compte = 0;
  Verrou verrou(interne_->verrou);
  for (std::size_t i = 0; i < attente.size() && compte < pretes.size(); ++i) {
    if (attente[i].revents == 0) {
      continue;
    }
    if (i == 0) {
      // Empties every pending wake-up byte at once.
      char tampon[64];
      while (::recv(attente[0].fd, tampon, sizeof tampon, 0) > 0) {
      }
      pretes[compte++] = CLE_REVEIL;
      continue;
    }
    // A socket forgotten while the wait ran is not reported.
    const bool encore =
        std::ranges::any_of(interne_->surveilles, [&](const auto &surveille) {
          return surveille.socket == attente[i].fd && surveille.cle == cles[i];
        });
    if (encore) {
      pretes[compte++] = cles[i];
    }
  }
  return compte;
}

void Scruteur::reveiller() { envoyerReveil(interne_->reveil); }

} // namespace kalvor::plateforme
