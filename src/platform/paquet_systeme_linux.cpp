#include "platform/paquet_systeme.h"

namespace kalvor::plateforme {

// A Debian package is an ar archive; the desktop's opener hands it to the
// software installer the user has, which asks before installing.
const PaquetSysteme &paquetSysteme() {
  static constexpr PaquetSysteme PAQUET{
      "linux",
      ".deb",
      std::string_view("!<arch>\n", 8),
      "kalvor-update.deb",
      "Paquet de mise à jour vérifié (SHA-256 conforme) et ouvert.",
      "xdg-open"};
  return PAQUET;
}

} // namespace kalvor::plateforme
