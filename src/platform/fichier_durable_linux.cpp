#include "platform/fichier_durable.h"

#include "platform/aleatoire.h"
#include "platform/erreur_systeme.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor::plateforme {

namespace {

constexpr std::size_t TRANCHE_ECRITURE_OCTETS = 1024u * 1024u;

// A new or renamed name survives a power cut only once its folder is
// flushed.
Resultat<Rien> synchroniserDossier(const std::filesystem::path &cible) {
  // A bare name such as "notes.json" has no parent path, and its folder is then the current one.
  const std::filesystem::path dossier =
      cible.has_parent_path() ? cible.parent_path() : ".";
  const int fdDossier =
      ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDossier < 0) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  const int retour = ::fsync(fdDossier);
  // Saved here because `close` may overwrite it.
  const int code = errno;
  ::close(fdDossier);
  if (retour != 0) {
    return Resultat<Rien>::echec(texteErreurSysteme(code));
  }
  return Resultat<Rien>::succes({});
}

} // namespace

Resultat<Rien> ecrireFichierDurable(const std::filesystem::path &cible,
                                    std::string_view octets,
                                    Visibilite visibilite) {
  auto suffixe = hexAleatoire(8);
  if (!suffixe.ok()) {
    return Resultat<Rien>::echec(suffixe.erreur());
  }
  const std::filesystem::path temporaire =
      cible.parent_path() /
      ("." + cible.filename().string() + "." + suffixe.valeur() + ".tmp");
  int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  visibilite == Visibilite::Privee ? 0600 : 0644);
  if (fd < 0) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  auto echouer = [&](int code) {
    ::close(fd);
    ::unlink(temporaire.c_str());
    return Resultat<Rien>::echec(texteErreurSysteme(code));
  };
  // Written in slices, each handed to the disk as soon as it is in the
  // page cache: the disk works while the next slice is copied, so the one
  // flush at the end waits for little more than the last slice.
  off_t ecrits = 0;
  while (!octets.empty()) {
    const std::size_t tranche =
        std::min(octets.size(), TRANCHE_ECRITURE_OCTETS);
    ssize_t n = ::write(fd, octets.data(), tranche);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return echouer(errno);
    }
    // Only a hint: a system that refuses it still flushes everything below.
    (void)::sync_file_range(fd, ecrits, n, SYNC_FILE_RANGE_WRITE);
    ecrits += n;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data and the size that reaches it; the times need no flush of their
  // own.
  if (::fdatasync(fd) != 0) {
    return echouer(errno);
  }
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temporaire.c_str());
    return Resultat<Rien>::echec(texteErreurSysteme(code));
  }
  if (std::rename(temporaire.c_str(), cible.c_str()) != 0) {
    int code = errno;
    ::unlink(temporaire.c_str());
    return Resultat<Rien>::echec(texteErreurSysteme(code));
  }
  return synchroniserDossier(cible);
}

Resultat<std::uint64_t>
ajouterFichierDurable(const std::filesystem::path &cible,
                      std::string_view octets, Visibilite visibilite) {
  using R = Resultat<std::uint64_t>;
  bool cree = false;
  // Tried without O_CREAT first, so that `cree` tells a new file from an existing one; only a new
  // name needs the folder flushed.
  int fd = ::open(cible.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(cible.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC,
                visibilite == Visibilite::Privee ? 0600 : 0644);
    cree = fd >= 0;
  }
  if (fd < 0) {
    return R::echec(texteErreurSysteme(errno));
  }
  struct stat etat {};
  if (::fstat(fd, &etat) != 0) {
    const int code = errno;
    ::close(fd);
    return R::echec(texteErreurSysteme(code));
  }
  // The length to return to on failure, and the base of the result: 100 bytes before and 20
  // appended give 120.
  const off_t avant = etat.st_size;
  // What a failed call wrote is cut off: a reader must never find bytes
  // whose writer was told they did not reach the disk.
  auto echouer = [&](std::string texte) {
    if (::ftruncate(fd, avant) == 0) {
      (void)::fdatasync(fd);
    }
    ::close(fd);
    return R::echec(std::move(texte));
  };
  auto ecrits = static_cast<std::uint64_t>(avant);
  while (!octets.empty()) {
    const ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return echouer(texteErreurSysteme(errno));
    }
    octets.remove_prefix(static_cast<std::size_t>(n));
    ecrits += static_cast<std::uint64_t>(n);
  }
  // The data and the length it needs; the file's times are not waited on.
  if (::fdatasync(fd) != 0) {
    return echouer(texteErreurSysteme(errno));
  }
  if (cree) {
    if (auto r = synchroniserDossier(cible); !r.ok()) {
      return echouer(r.erreur());
    }
  }
  if (::close(fd) != 0) {
    return R::echec(texteErreurSysteme(errno));
  }
  return R::succes(ecrits);
}

Resultat<Rien> viderFichier(const std::filesystem::path &cible) {
  // A missing file already counts as empty, so ENOENT is a success and no file is created.
  if (::truncate(cible.c_str(), 0) != 0 && errno != ENOENT) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Rien>::succes({});
}

Resultat<Rien> creerDossiers(const std::filesystem::path &dossier,
                             Visibilite visibilite) {
  std::error_code erreur;
  // An existing folder ends the recursion and keeps its permissions, even with Privee.
  if (std::filesystem::is_directory(dossier, erreur)) {
    return Resultat<Rien>::succes({});
  }
  // The root is its own parent, and a single relative name has none; both tests are needed to stop
  // the recursion. For "a/b/c" with only "a" present, "a/b" is made first, then "a/b/c".
  if (dossier.has_parent_path() && dossier.parent_path() != dossier) {
    if (auto r = creerDossiers(dossier.parent_path(), visibilite); !r.ok()) {
      return r;
    }
  }
  // EEXIST is accepted because another process may create the folder between the check above and
  // this call.
  if (::mkdir(dossier.c_str(),
              visibilite == Visibilite::Privee ? 0700 : 0755) != 0 &&
      errno != EEXIST) {
    return Resultat<Rien>::echec(texteErreurSysteme(errno));
  }
  return Resultat<Rien>::succes({});
}

} // namespace kalvor::plateforme
