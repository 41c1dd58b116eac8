// Random bytes from the system's cryptographic source (secrets, tokens).
#pragma once

#include "commun/resultat.h"

#include <cstddef>
#include <string>

namespace kalvor::plateforme {

// `nombre` bytes from the kernel's CSPRNG; fails rather than falling back to
// a weaker source.
[[nodiscard]] Resultat<std::string> octetsAleatoires(std::size_t nombre);

// The same bytes as lower-case hexadecimal text (2 characters per byte).
[[nodiscard]] Resultat<std::string> hexAleatoire(std::size_t nombreOctets);

} // namespace kalvor::plateforme
