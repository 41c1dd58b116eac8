#include "platform/paquet_systeme.h"

namespace kalvor::plateforme {

namespace {
// pkexec asks the administrator's password through the desktop's own
// prompt and runs apt-get on the verified package, which also brings the
// libraries a new version needs. The path is absolute, so apt-get reads
// it as a file, never as a package name or an option.
constexpr std::string_view INSTALLEUR[] = {"pkexec", "apt-get", "install", "-y",
                                           "--no-install-recommends"};
} // namespace

// A Debian package is an ar archive. Without pkexec the desktop's opener
// hands it to the software installer the user has, which asks before
// installing.
const PaquetSysteme &paquetSysteme() {
  static constexpr PaquetSysteme PAQUET{
      "linux",
      ".deb",
      std::string_view("!<arch>\n", 8),
      "kalvor-update.deb",
      "Paquet de mise à jour vérifié (SHA-256 conforme) et ouvert.",
      "xdg-open",
      INSTALLEUR,
      "Paquet de mise à jour vérifié (SHA-256 conforme) et installé. Fermez "
      "puis rouvrez KALVOR Quorvane pour utiliser la nouvelle version."};
  return PAQUET;
}

} // namespace kalvor::plateforme
