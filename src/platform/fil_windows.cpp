#include "platform/fil.h"

#include "platform/texte_windows.h"

#include <algorithm>
#include <cstdint>

namespace kalvor::plateforme {

namespace {
// Left untouched below the caller's frame: the frames of the calls made
// here, with a wide margin.
constexpr std::uintptr_t MARGE_PILE_OCTETS = 64u * 1024u;
constexpr std::uintptr_t TAILLE_PAGE_OCTETS = 4096;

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

void rendrePileInutilisee() {
  // The address of a local stands for the stack pointer; x64 Windows code
  // keeps nothing below it.
  volatile char repere = 0;
  const auto haut = reinterpret_cast<std::uintptr_t>(&repere);
  if (haut < MARGE_PILE_OCTETS) {
    return;
  }
  const std::uintptr_t limite =
      (haut - MARGE_PILE_OCTETS) & ~(TAILLE_PAGE_OCTETS - 1);
  MEMORY_BASIC_INFORMATION zone{};
  if (::VirtualQuery(const_cast<char *>(&repere), &zone, sizeof zone) == 0) {
    return;
  }
  // From the bottom of the stack's reservation up to the limit, region by
  // region: only committed pages that are neither the guard page nor
  // inaccessible. MEM_RESET keeps them committed (the stack grows into
  // them as before) but lets the system drop their contents.
  auto adresse = reinterpret_cast<std::uintptr_t>(zone.AllocationBase);
  while (adresse < limite) {
    if (::VirtualQuery(reinterpret_cast<void *>(adresse), &zone, sizeof zone) ==
        0) {
      return;
    }
    const std::uintptr_t fin = std::min(
        reinterpret_cast<std::uintptr_t>(zone.BaseAddress) + zone.RegionSize,
        limite);
    if (zone.State == MEM_COMMIT &&
        (zone.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0) {
      (void)::VirtualAlloc(reinterpret_cast<void *>(adresse), fin - adresse,
                           MEM_RESET, PAGE_READWRITE);
    }
    adresse = fin;
  }
}

} // namespace kalvor::plateforme
