#include "platform/instance_unique.h"

#include "platform/texte_windows.h"

namespace kalvor::plateforme {

// A named mutex in the session's own namespace ("Local\"): another user
// signed in on the same machine has another session and runs their own
// program. The system frees the name when the last handle goes, so a
// crashed program never blocks the next start.
InstanceUnique::InstanceUnique(const std::string &nom) {
  const std::wstring complet = L"Local\\" + windows::large(nom);
  poignee_ = ::CreateMutexW(nullptr, FALSE, complet.c_str());
  premiere_ = poignee_ == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

InstanceUnique::~InstanceUnique() {
  if (poignee_ != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(poignee_));
  }
}

} // namespace kalvor::plateforme
