#include "platform/fil.h"

#include "platform/texte_windows.h"

namespace kalvor::plateforme {

namespace {
DWORD WINAPI executer(void *travail) {
  (*static_cast<const std::function<void()> *>(travail))();
  return 0;
}
} // namespace

bool executerSurFilAvecPile(std::size_t tailleOctets,
                            const std::function<void()> &travail) {
  // The size is the stack reserved for the thread (committed as it grows).
  windows::Poignee fil(
      ::CreateThread(nullptr, tailleOctets, executer,
                     const_cast<std::function<void()> *>(&travail),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!fil.valide()) {
    return false;
  }
  return ::WaitForSingleObject(fil.get(), INFINITE) == WAIT_OBJECT_0;
}

} // namespace kalvor::plateforme
