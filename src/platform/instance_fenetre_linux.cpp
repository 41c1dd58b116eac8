#include "platform/instance_fenetre_linux.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvor::plateforme {

namespace {

// How long a later start waits for the holder's acknowledgement: the
// holder answers from its UI loop, which a page script may hold briefly.
constexpr int DELAI_ACCUSE_S = 5;
constexpr int ATTENTE_ECOUTE = 8;
// A holder that vanished between the failed claim and the call frees the
// name: the claim is tried again a few times.
constexpr int ESSAIS_REVENDICATION = 3;

// The abstract namespace has no permissions: the name carries the user and
// the folder, and every peer's credentials are checked (SO_PEERCRED).
std::string nomAbstrait(const std::string &cle) {
  std::uint64_t empreinte = 14695981039346656037ULL; // FNV-1a, 64 bits
  for (const unsigned char c : cle) {
    empreinte = (empreinte ^ c) * 1099511628211ULL;
  }
  char nom[80];
  std::snprintf(nom, sizeof nom, "kalvor-fenetre-%u-%016llx",
                static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(empreinte));
  return nom;
}

socklen_t adresse(const std::string &nom, sockaddr_un &a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace, no file on disk.
  std::memcpy(a.sun_path + 1, nom.data(), nom.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                nom.size());
}

bool memeUtilisateur(int descripteur) {
  ucred identite{};
  socklen_t taille = sizeof identite;
  return ::getsockopt(descripteur, SOL_SOCKET, SO_PEERCRED, &identite,
                      &taille) == 0 &&
         identite.uid == ::getuid();
}

enum class Appel { Acquitte, Muet, Absent, Etranger };

Appel appeler(const std::string &nom) {
  const int d = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (d < 0) {
    return Appel::Muet;
  }
  sockaddr_un a{};
  const socklen_t longueur = adresse(nom, a);
  Appel resultat = Appel::Muet;
  if (::connect(d, reinterpret_cast<const sockaddr *>(&a), longueur) != 0) {
    resultat = errno == ECONNREFUSED ? Appel::Absent : Appel::Muet;
  } else if (!memeUtilisateur(d)) {
    resultat = Appel::Etranger;
  } else {
    timeval delai{DELAI_ACCUSE_S, 0};
    ::setsockopt(d, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
    char accuse = 0;
    if (::recv(d, &accuse, 1, 0) == 1 && accuse == '1') {
      resultat = Appel::Acquitte;
    }
  }
  ::close(d);
  return resultat;
}

} // namespace

InstanceFenetre::InstanceFenetre(const std::string &cle) {
  const std::string nom = nomAbstrait(cle);
  sockaddr_un a{};
  const socklen_t longueur = adresse(nom, a);
  for (int essai = 0; essai < ESSAIS_REVENDICATION; ++essai) {
    const int d =
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (d < 0) {
      return; // no claim possible: this start opens its window anyway
    }
    if (::bind(d, reinterpret_cast<const sockaddr *>(&a), longueur) == 0 &&
        ::listen(d, ATTENTE_ECOUTE) == 0) {
      ecouteur_ = d;
      return;
    }
    const int erreur = errno;
    ::close(d);
    if (erreur != EADDRINUSE) {
      return;
    }
    switch (appeler(nom)) {
    case Appel::Acquitte:
      issue_ = IssueRevendication::AutreAppelee;
      return;
    case Appel::Muet:
      issue_ = IssueRevendication::AutreMuette;
      return;
    case Appel::Etranger:
      // Another user squats the name: this start keeps its own window.
      return;
    case Appel::Absent:
      break;
    }
  }
}

InstanceFenetre::~InstanceFenetre() {
  if (ecouteur_ >= 0) {
    ::close(ecouteur_);
  }
}

void InstanceFenetre::repondreAppels(
    const std::function<void()> &presenter) const {
  if (ecouteur_ < 0) {
    return;
  }
  for (;;) {
    const int d =
        ::accept4(ecouteur_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (d < 0) {
      return;
    }
    if (memeUtilisateur(d)) {
      presenter();
      // One byte into a fresh socket's empty buffer: never blocks.
      (void)::send(d, "1", 1, MSG_NOSIGNAL);
    }
    ::close(d);
  }
}

} // namespace kalvor::plateforme
