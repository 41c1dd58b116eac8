// /proc/net/tcp gives the listening socket's inode; the process whose
// descriptors point at that inode is the holder.
#include "platform/occupant_port.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kalvor::plateforme {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ETAT_ECOUTE = "0A";

// Returns the inode as text, ready to be compared with a descriptor's link. IPv4 is searched
// before IPv6, and a table that cannot be opened simply yields no lines.
std::optional<std::string> inodeEcoute(std::uint16_t port) {
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream flux(table);
    std::string ligne;
    std::getline(flux, ligne); // column titles
    while (std::getline(flux, ligne)) {
      std::istringstream champs(ligne);
      std::string numero, locale, distante, etat, files, minuterie, renvois,
          uid, delai, inode;
      // Columns are split on blanks; each queue pair and timer pair is joined by a colon and
      // counts as one, which makes the inode the tenth.
      champs >> numero >> locale >> distante >> etat >> files >> minuterie >>
          renvois >> uid >> delai >> inode;
      const auto deuxPoints = locale.rfind(':');
      if (deuxPoints == std::string::npos || etat != ETAT_ECOUTE) {
        continue;
      }
      // The port is hexadecimal after the last colon: "0100007F:1F90" gives 1F90, which is 8080.
      if (std::stoul(locale.substr(deuxPoints + 1), nullptr, 16) == port) {
        return inode;
      }
    }
  }
  return std::nullopt;
}

} // namespace

// Empty optional: no listener found. Default OccupantPort: a listener exists, but no readable
// process shows its socket.
std::optional<OccupantPort> occupantPortTcp(std::uint16_t port) {
  const auto inode = inodeEcoute(port);
  if (!inode) {
    return std::nullopt;
  }
  const std::string cible = "socket:[" + *inode + "]";
  std::error_code erreur;
  for (const auto &processus : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = processus.path().filename().string();
    // Only all-digit entries of /proc are processes.
    if (nom.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // A process whose descriptors we may not list, or that has just ended, gives an empty loop
    // instead of an exception.
    std::error_code ignoree;
    for (const auto &fd :
         fs::directory_iterator(processus.path() / "fd", ignoree)) {
      std::error_code lien;
      if (fs::read_symlink(fd.path(), lien).string() == cible) {
        std::ifstream comm(processus.path() / "comm");
        OccupantPort occupant;
        std::getline(comm, occupant.programme);
        occupant.processus = std::stol(nom);
        return occupant;
      }
    }
  }
  // The socket exists but its holder is not ours to see.
  return OccupantPort{};
}

} // namespace kalvor::plateforme
