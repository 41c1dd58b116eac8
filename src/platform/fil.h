// Threads whose stack size the host chooses (the application context is
// built on a thread with a larger stack than the default).
#pragma once

#include <cstddef>
#include <functional>

namespace kalvor::plateforme {

// Runs `travail` on a new thread with a stack of `tailleOctets` and waits
// for it. Returns false when the thread could not be created.
[[nodiscard]] bool executerSurFilAvecPile(std::size_t tailleOctets,
                                          const std::function<void()> &travail);

} // namespace kalvor::plateforme
