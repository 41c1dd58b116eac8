// Partial snapshot reads: the records that changed in the shared tables
// between a revision a phone holds and the current one. A fingerprint of
// every record is taken at each revision a read is served (once per
// revision), so the difference is found at read time, without any change
// path having to log what it touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace kalvor::lan {

// Revisions whose fingerprints are kept; a phone further behind reads all.
constexpr std::size_t REVISIONS_EMPREINTES_MAX = 8;

using TablesPartagees = std::map<std::string, nlohmann::json, std::less<>>;

class EmpreintesRevisions {
public:
  // Fingerprints of `tables` as they are at `revision`; nothing when that
  // revision is already noted.
  void noter(std::uint64_t revision, const TablesPartagees &tables);
  // The `tables` member of a partial answer from `depuis` to the tables as
  // they are now (noted at the current revision): for each table that
  // changed, {"fiches": records written, "retirees": ids gone}, or
  // {"toutes": the whole list} when its records cannot be told apart by id.
  // Nothing when `depuis` is not kept.
  [[nodiscard]] std::optional<std::string>
  changementsDepuis(std::uint64_t depuis, const TablesPartagees &tables) const;

private:
  struct Table {
    bool parIdentifiant = true; // every record has a distinct text id
    std::unordered_map<std::string, std::size_t> empreintes;
  };
  struct Instantane {
    std::uint64_t revision = 0;
    std::map<std::string, Table, std::less<>> tables;
  };
  [[nodiscard]] static Instantane prendre(std::uint64_t revision,
                                          const TablesPartagees &tables);
  std::deque<Instantane> instantanes_; // oldest first
};

// The revision an If-None-Match value names with a validator of this run,
// if it names one.
[[nodiscard]] std::optional<std::uint64_t>
revisionNommee(std::string_view entete, std::string_view execution);

} // namespace kalvor::lan
