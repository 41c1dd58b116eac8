#include "platform/paquet_systeme.h"

namespace kalvor::plateforme {

// A Windows installer is a program: it starts with the "MZ" header.
const PaquetSysteme &paquetSysteme() {
  static constexpr PaquetSysteme PAQUET{
      "windows",
      ".exe",
      "MZ",
      "kalvor-update-setup.exe",
      "Installeur Windows vérifié (SHA-256 conforme) et lancé.",
      "",
      {},
      ""};
  return PAQUET;
}

} // namespace kalvor::plateforme
