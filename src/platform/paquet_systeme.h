// What an update package looks like on this system: the platform name the
// update server knows, the package's extension and the leading bytes that
// prove its kind, and the sentence shown once it is handed over.
#pragma once

#include <span>
#include <string_view>

namespace kalvor::plateforme {

struct PaquetSysteme {
  std::string_view plateforme;   // the manifest's `platform`
  std::string_view extension;    // with its dot, lower case
  std::string_view signature;    // the file's first bytes
  std::string_view nomDefaut;    // when the page names no file
  std::string_view messageLance; // the download result's first sentence
  std::string_view ouvreur;      // program that takes the verified file
  // Installs the verified package as the system's administrator, waited
  // for: the program and its leading arguments, the package's path last.
  // Empty: the package goes to `ouvreur`, or is itself the program started.
  std::span<const std::string_view> installeur;
  std::string_view messageInstalle; // the first sentence once installed
};

[[nodiscard]] const PaquetSysteme &paquetSysteme();

} // namespace kalvor::plateforme
