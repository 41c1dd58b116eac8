// The TCP table with owning processes names the holder of a listening port;
// its image path gives the program's short name.
#include "platform/occupant_port.h"

#include <winsock2.h>

#include <iphlpapi.h>

#include "platform/texte_windows.h"

#include <vector>

namespace kalvor::plateforme {

std::optional<OccupantPort> occupantPortTcp(std::uint16_t port) {
  std::vector<unsigned char> table;
  DWORD taille = 0;
  // The first pass offers no buffer and only learns the needed size in taille. The table can grow
  // before the next call, hence one more try after that.
  for (int essai = 0; essai < 3; ++essai) {
    table.resize(taille);
    const DWORD code =
        ::GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &taille,
                              FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (code == NO_ERROR) {
      break;
    }
    if (code != ERROR_INSUFFICIENT_BUFFER) {
      return std::nullopt;
    }
  }
  // The header must fit before the bytes are read as a table.
  if (table.size() < sizeof(MIB_TCPTABLE_OWNER_PID)) {
    return std::nullopt;
  }
  const auto *lignes =
      reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(table.data());
  for (DWORD i = 0; i < lignes->dwNumEntries; ++i) {
    const auto &ligne = lignes->table[i];
    // The port sits in the low 16 bits in network order: 8080 (0x1F90) reads as 0x901F until ntohs
    // swaps it.
    if (ntohs(static_cast<u_short>(ligne.dwLocalPort)) != port) {
      continue;
    }
    OccupantPort occupant;
    occupant.processus = static_cast<long>(ligne.dwOwningPid);
    // This limited right is enough to ask for the image path. If the process cannot be opened, the
    // result still carries its number, with an empty name.
    windows::Poignee processus(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION,
                                             FALSE, ligne.dwOwningPid));
    if (processus.valide()) {
      std::wstring chemin(32768, L'\0');
      DWORD longueur = static_cast<DWORD>(chemin.size());
      if (::QueryFullProcessImageNameW(processus.get(), 0, chemin.data(),
                                       &longueur)) {
        // The call replaced the capacity in longueur with the path's length, so this cuts the
        // unused zeros.
        chemin.resize(longueur);
        occupant.programme =
            windows::utf8(std::filesystem::path(chemin).filename().wstring());
      }
    }
    return occupant;
  }
  return std::nullopt;
}

} // namespace kalvor::plateforme
