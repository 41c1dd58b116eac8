#include "platform/processus.h"

#include "platform/erreur_systeme.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kalvor::plateforme {

namespace {

// Size asked for a child's output pipe, and the piece read at once: 1 MiB,
// the largest an unprivileged process may ask by default.
constexpr int TAILLE_TUBE_SORTIE = 1 << 20;

// Owns a file descriptor; closed on destruction.
class Descripteur {
public:
  Descripteur() = default;
  explicit Descripteur(int fd) : fd_(fd) {}
  Descripteur(Descripteur &&autre) noexcept : fd_(autre.fd_) { autre.fd_ = -1; }
  Descripteur &operator=(Descripteur &&autre) noexcept {
    if (this != &autre) {
      fermer();
      fd_ = autre.fd_;
      autre.fd_ = -1;
    }
    return *this;
  }
  Descripteur(const Descripteur &) = delete;
  Descripteur &operator=(const Descripteur &) = delete;
  ~Descripteur() { fermer(); }
  [[nodiscard]] int fd() const { return fd_; }
  void fermer() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

// posix_spawn wants a mutable, null-terminated char* array.
std::vector<char *> vecteurArguments(const std::string &programme,
                                     const std::vector<std::string> &args,
                                     std::vector<std::string> &stockage) {
  stockage.clear();
  stockage.push_back(programme);
  stockage.insert(stockage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(stockage.size() + 1);
  for (auto &a : stockage) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  return argv;
}

class ActionsFichiers {
public:
  ActionsFichiers() { posix_spawn_file_actions_init(&actions_); }
  ~ActionsFichiers() { posix_spawn_file_actions_destroy(&actions_); }
  ActionsFichiers(const ActionsFichiers &) = delete;
  ActionsFichiers &operator=(const ActionsFichiers &) = delete;
  posix_spawn_file_actions_t *get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
};

struct Tube {
  Descripteur lecture;
  Descripteur ecriture;
};

Resultat<Tube> ouvrirTube(int drapeaux) {
  int fds[2];
  if (::pipe2(fds, drapeaux) != 0) {
    return Resultat<Tube>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Tube>::succes(Tube{Descripteur(fds[0]), Descripteur(fds[1])});
}

// Starts the program with its input on /dev/null and its output and error
// output on the given descriptors (-1 leaves the host's). Descriptors the
// host holds (sockets, pipes) are not the child's business: none reach it.
Resultat<pid_t> demarrerProcessus(const std::string &programme,
                                  const std::vector<std::string> &arguments,
                                  int sortie, int erreurs) {
  std::vector<std::string> stockage;
  auto argv = vecteurArguments(programme, arguments, stockage);
  ActionsFichiers actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (sortie >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), sortie, 1);
  }
  if (erreurs >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), erreurs, 2);
  }
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  pid_t pid = 0;
  int code = posix_spawnp(&pid, programme.c_str(), actions.get(), nullptr,
                          argv.data(), environ);
  if (code != 0) {
    return Resultat<pid_t>::echec(texteErreurSysteme(code));
  }
  return Resultat<pid_t>::succes(pid);
}

void lireDans(Descripteur &fd, std::string &destination) {
  char tampon[16384];
  ssize_t n = ::read(fd.fd(), tampon, sizeof tampon);
  if (n > 0) {
    destination.append(tampon, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.fermer();
  }
}

} // namespace

Resultat<Rien> lancerDetache(const std::string &programme,
                             const std::vector<std::string> &arguments) {
  auto lance = demarrerProcessus(programme, arguments, -1, -1);
  if (!lance.ok()) {
    return Resultat<Rien>::echec(lance.erreur());
  }
  const pid_t pid = lance.valeur();
  // The child runs on its own; a small thread reaps it so that no zombie
  // stays behind while the host keeps running.
  std::thread([pid] {
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Resultat<Rien>::succes({});
}

Resultat<Rien> lancerEtSurveiller(const std::string &programme,
                                  const std::vector<std::string> &arguments,
                                  std::chrono::milliseconds delai) {
  auto tube = ouvrirTube(O_CLOEXEC | O_NONBLOCK);
  if (!tube.ok()) {
    return Resultat<Rien>::echec(tube.erreur());
  }
  Tube erreursTube = std::move(tube).valeur();
  Descripteur &erreursLecture = erreursTube.lecture;
  auto lance =
      demarrerProcessus(programme, arguments, -1, erreursTube.ecriture.fd());
  if (!lance.ok()) {
    return Resultat<Rien>::echec(lance.erreur());
  }
  const pid_t pid = lance.valeur();
  erreursTube.ecriture.fermer();

  // Only the start of the error text is kept: it goes into one message line.
  constexpr std::size_t LIMITE_ERREURS = 2000;
  std::string erreurs;
  const auto fin = std::chrono::steady_clock::now() + delai;
  int statut = 0;
  bool termine = false;
  while (true) {
    pid_t r = ::waitpid(pid, &statut, WNOHANG);
    if (r == pid) {
      termine = true;
      break;
    }
    if (r < 0 && errno != EINTR) {
      break;
    }
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (reste.count() <= 0) {
      break;
    }
    if (erreursLecture.fd() >= 0) {
      pollfd attente{erreursLecture.fd(), POLLIN, 0};
      const int pas = static_cast<int>(std::min<long long>(reste.count(), 20));
      if (::poll(&attente, 1, pas) > 0) {
        lireDans(erreursLecture, erreurs);
      }
    } else {
      std::this_thread::sleep_for(
          std::min(reste, std::chrono::milliseconds(20)));
    }
  }
  if (termine) {
    // What the child wrote just before ending is still in the pipe; a
    // grandchild may hold it open, so stop at the first empty read.
    while (erreursLecture.fd() >= 0) {
      const std::size_t avant = erreurs.size();
      lireDans(erreursLecture, erreurs);
      if (erreurs.size() == avant) {
        break;
      }
    }
    const bool reussi = WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
    if (reussi) {
      return Resultat<Rien>::succes({});
    }
    erreurs.resize(std::min(erreurs.size(), LIMITE_ERREURS));
    while (!erreurs.empty() &&
           (erreurs.back() == '\n' || erreurs.back() == ' ')) {
      erreurs.pop_back();
    }
    std::string message =
        WIFEXITED(statut) ? "le programme " + programme + " a échoué (code " +
                                std::to_string(WEXITSTATUS(statut)) + ")"
                          : "le programme " + programme + " a été interrompu";
    if (!erreurs.empty()) {
      message += " : " + erreurs;
    }
    return Resultat<Rien>::echec(message);
  }
  // Still running: it goes on alone. The thread keeps draining its error
  // output (a full pipe would block it) and reaps it at the end.
  std::thread([pid, fd = std::move(erreursLecture)]() mutable {
    int flags = ::fcntl(fd.fd(), F_GETFL);
    if (flags >= 0) {
      ::fcntl(fd.fd(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string ignore;
    while (fd.fd() >= 0) {
      lireDans(fd, ignore);
      ignore.clear();
    }
    int fin = 0;
    while (::waitpid(pid, &fin, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Resultat<Rien>::succes({});
}

Resultat<SortieProcessus>
executerEnFlux(const std::string &programme,
               const std::vector<std::string> &arguments,
               const std::function<bool(std::string_view)> &recevoir) {
  auto tubeSortie = ouvrirTube(O_CLOEXEC);
  auto tubeErreurs = ouvrirTube(O_CLOEXEC);
  if (!tubeSortie.ok() || !tubeErreurs.ok()) {
    return Resultat<SortieProcessus>::echec(
        tubeSortie.ok() ? tubeErreurs.erreur() : tubeSortie.erreur());
  }
  Tube sortie = std::move(tubeSortie).valeur();
  Tube erreurs = std::move(tubeErreurs).valeur();
  // A larger pipe lets the child write big pieces without waiting for each
  // read of ours (the default 64 KiB costs a switch every 64 KiB of a
  // download). Refused above the system's limit: the default then stays.
  (void)::fcntl(sortie.ecriture.fd(), F_SETPIPE_SZ, TAILLE_TUBE_SORTIE);
  Descripteur &sortieLecture = sortie.lecture;
  Descripteur &erreursLecture = erreurs.lecture;
  auto lance = demarrerProcessus(programme, arguments, sortie.ecriture.fd(),
                                 erreurs.ecriture.fd());
  if (!lance.ok()) {
    return Resultat<SortieProcessus>::echec(lance.erreur());
  }
  const pid_t pid = lance.valeur();
  sortie.ecriture.fermer();
  erreurs.ecriture.fermer();

  SortieProcessus resultat;
  std::vector<char> tampon(TAILLE_TUBE_SORTIE);
  bool accepte = true;
  while (sortieLecture.fd() >= 0 || erreursLecture.fd() >= 0) {
    pollfd attente[2] = {{sortieLecture.fd(), POLLIN, 0},
                         {erreursLecture.fd(), POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (attente[0].revents != 0) {
      const ssize_t n =
          ::read(sortieLecture.fd(), tampon.data(), tampon.size());
      if (n > 0) {
        if (accepte && !recevoir(std::string_view(
                           tampon.data(), static_cast<std::size_t>(n)))) {
          accepte = false;
          ::kill(pid, SIGKILL);
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        sortieLecture.fermer();
      }
    }
    if (attente[1].revents != 0) {
      lireDans(erreursLecture, resultat.erreurs);
    }
  }
  int statut = 0;
  while (::waitpid(pid, &statut, 0) < 0) {
    if (errno != EINTR) {
      return Resultat<SortieProcessus>::echec(texteErreurSysteme(errno));
    }
  }
  resultat.codeSortie = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
  return Resultat<SortieProcessus>::succes(std::move(resultat));
}

std::vector<std::string> argumentsProgramme(int argc, char **argv) {
  // Linux hands the bytes as they were typed: UTF-8 in every locale the
  // program supports.
  return {argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)};
}

} // namespace kalvor::plateforme
