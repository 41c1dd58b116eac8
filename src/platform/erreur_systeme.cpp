/*
 * Turns error codes into French text for messages. Known errno values get a fixed phrase, others
 * get their number with the system's wording. An std::error_code is first sorted by category,
 * because the same number means different things in different categories.
 */
#include "platform/erreur_systeme.h"

#include <array>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/texte_windows.h"
#endif

namespace kalvor::plateforme {

namespace {

// Gives nullptr for a code without a phrase, which sends texteErreurSysteme to the system's own
// text.
const char *phrase(int code) {
  switch (code) {
  case ENOSPC:
    return "plus de place sur le disque";
#ifdef EDQUOT
  // Compiled only where the C library defines this code.
  case EDQUOT:
    return "quota d'espace disque atteint";
#endif
  case EFBIG:
    return "fichier trop volumineux pour ce disque";
  case EROFS:
    return "disque en lecture seule";
  // Both refusals read the same to the user, so they share one phrase.
  case EACCES:
  case EPERM:
    return "accès refusé";
  case EIO:
    return "erreur de lecture ou d'écriture sur le disque";
  case ENOENT:
    return "fichier ou dossier introuvable";
  case ENOTDIR:
    return "un élément du chemin n'est pas un dossier";
  case EISDIR:
    return "un dossier porte ce nom";
  case EEXIST:
    return "un fichier porte déjà ce nom";
  case ENAMETOOLONG:
    return "nom de fichier trop long";
  case EMFILE:
  case ENFILE:
    return "trop de fichiers ouverts";
  case ENOMEM:
    return "mémoire insuffisante";
  case EBUSY:
    return "ressource occupée";
  case EADDRINUSE:
    return "adresse ou port déjà utilisé";
  case EADDRNOTAVAIL:
    return "adresse réseau indisponible sur cet ordinateur";
  case ECONNREFUSED:
    return "connexion refusée";
  case ECONNRESET:
    return "connexion interrompue par l'autre appareil";
  case EPIPE:
    return "connexion fermée par l'autre appareil";
  case ETIMEDOUT:
    return "délai d'attente dépassé";
  case ENETUNREACH:
    return "réseau injoignable";
  case EHOSTUNREACH:
    return "appareil injoignable";
  default:
    return nullptr;
  }
}

// The system's own text, safe to call from any thread.
std::string texteSysteme(int code) {
#ifdef _WIN32
  std::array<char, 256> tampon{};
  // strerror_s returns 0 on success; otherwise the buffer is not used.
  return ::strerror_s(tampon.data(), tampon.size(), code) == 0
             ? std::string(tampon.data())
             : std::string("erreur inconnue");
#else
  // The assignment below relies on the GNU form, which returns a pointer; the POSIX form returns
  // an int and would not compile here. The buffer must stay alive until the text is copied into
  // the string.
  std::array<char, 256> tampon{};
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char *texte = strerror_r(code, tampon.data(), tampon.size());
  return texte != nullptr ? std::string(texte) : std::string("erreur inconnue");
#endif
}

} // namespace

std::string texteErreurSysteme(int code) {
  if (const char *texte = phrase(code)) {
    return texte;
  }
  // The number stays in the message so that an unlisted error can still be looked up: on Linux,
  // EINVAL starts with "erreur système 22".
  return "erreur système " + std::to_string(code) + " (" + texteSysteme(code) +
         ")";
}

std::string texteErreur(const std::error_code &erreur) {
  // Generic values are errno codes on each platform, so the phrases apply directly.
  if (erreur.category() == std::generic_category()) {
    return texteErreurSysteme(erreur.value());
  }
#ifdef _WIN32
  // Windows system codes are not errno values: 5 is access denied there but EIO in errno, so
  // phrase() would name the wrong error.
  if (erreur.category() == std::system_category()) {
    return windows::messageSysteme(static_cast<DWORD>(erreur.value()));
  }
#else
  // Here the system's codes are errno values.
  if (erreur.category() == std::system_category()) {
    return texteErreurSysteme(erreur.value());
  }
#endif
  // Other categories, such as the iostream one, number their errors in their own way and supply
  // their own text.
  return erreur.message();
}

} // namespace kalvor::plateforme
