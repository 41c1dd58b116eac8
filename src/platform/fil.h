// Threads whose stack size the host chooses (the application context is
// built on a thread with a larger stack than the default), and the stack
// pages a new thread has touched without needing them.
#pragma once

#include <cstddef>
#include <functional>

namespace kalvor::plateforme {

// Runs `travail` on a new thread with a stack of `tailleOctets` and waits
// for it. Returns false when the thread could not be created.
[[nodiscard]] bool executerSurFilAvecPile(std::size_t tailleOctets,
                                          const std::function<void()> &travail);

// Hands back to the system the stack pages below the caller's frame: what
// they hold is dead. Every long-lived thread of the host calls it first
// thing. Wine fills about 1 MB of each new thread's stack before the
// thread's function runs, memory that would stay resident for the
// thread's whole life; Linux and Windows only touch what a thread uses,
// and the call changes nothing there.
void rendrePileInutilisee();

} // namespace kalvor::plateforme
