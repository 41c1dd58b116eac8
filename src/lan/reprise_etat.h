// Reading back a state file or its write-ahead file that may be damaged (a disk
// that failed, a file cut short, a byte changed by hand): everything that can
// be shown to be whole is kept, the rest is counted so that it can be said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::lan {

// The state file as far as it could be read. `objet` is an object holding
// the members read whole; a list member cut short keeps the elements that
// were complete before the damage. A number member counts only once the
// text after it shows it was not cut (a cut revision could run backwards).
struct LectureEtatFichier {
  nlohmann::json objet = nlohmann::json::object();
  bool endommage = false;
  std::string raison; // French, for the notice and the log
};
[[nodiscard]] LectureEtatFichier lireEtatTolerant(std::string_view texte);

// One write-ahead line that parsed, with its place in the file (from 1).
struct LigneAnticipeeLue {
  std::size_t position = 0;
  nlohmann::json ligne;
};
struct LectureLignesAnticipees {
  std::vector<LigneAnticipeeLue> lignes;
  // Places (from 1) of the lines that could not be read; the last one may
  // be a line a crash cut while it was written (it has no end of line).
  std::vector<std::size_t> endommagees;
};
// What the host writes to its state file and write-ahead file carries a check:
// a first member (`membre`, named to come first in name order, as every object
// the host writes lists its members) holding the CRC-32 of the object without
// it, in 8 hex digits. The check is what proves the text whole: a changed byte
// inside a value still parses as JSON. Readers that know nothing of it read the
// object as before.
constexpr std::string_view MEMBRE_CONTROLE_LIGNE = "c";
constexpr std::string_view MEMBRE_CONTROLE_ETAT = "_controle";
[[nodiscard]] std::string sceller(std::string_view json,
                                  std::string_view membre);
// Splits the write-ahead file into lines and parses each on its own: a damaged
// line hides nothing after it. Lines without a check (written by an earlier
// version) are taken on their JSON alone.
[[nodiscard]] LectureLignesAnticipees
lireLignesAnticipees(std::string_view texte);

// Where a damaged file is put aside: beside it, with the date and time in
// its name (`wifi_state.json.endommage-20270104-172500`), never over an
// earlier one.
[[nodiscard]] std::filesystem::path
cheminMisDeCote(const std::filesystem::path &fichier,
                std::int64_t maintenantMs);

// "la ligne 3", "les lignes 3, 7 et 9".
[[nodiscard]] std::string decrireLignes(const std::vector<std::size_t> &lignes);

} // namespace kalvor::lan
