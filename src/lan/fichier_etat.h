// The queue of accepted changes as the state holds it and as it reaches the
// disk: the state file's content and its reading back, the write-ahead
// lines, the undoing of a change no file took, and the pull and
// acknowledgement of entries. Nothing here locks or touches a file: the
// queue's owner (FileMutations) does both around each call.
#pragma once

#include "lan/etat_serveur_lan.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::lan {

// State file content read back at a start. With `restaurerFile` the queue
// of unpulled changes comes back too and is replayed onto `tables`, so a
// change accepted before a crash is neither lost nor applied twice.
// Gives the number of the last write-ahead line the file already holds (0
// for a file written before the write-ahead file existed).
std::uint64_t lireEtatFichier(EtatServeurLan &etat,
                              const nlohmann::json &fichier,
                              std::int64_t maintenantMs, bool restaurerFile);
// Takes one accepted mutation back (newest first when several).
void annulerMutation(EtatServeurLan &etat, const Annulation &annulation);
// The whole state file; `derniereLigne` is the number of the last
// write-ahead line whose change it holds.
[[nodiscard]] std::string contenuEtatFichier(const EtatServeurLan &etat,
                                             std::uint64_t derniereLigne);

// The write-ahead file beside the state file: one line per accepted mutation,
// appended and flushed by itself, so that a change reaches the disk without
// rewriting the whole state. The state file is rewritten (and the write-ahead
// file emptied) for every other change and once that file grows past
// ECRITURE_ANTICIPEE_OCTETS_MAX.
constexpr std::size_t ECRITURE_ANTICIPEE_OCTETS_MAX = 1u << 20;
// The line for the mutation just accepted (the newest of the queue), with
// its number and the revision it made, sealed with its check.
[[nodiscard]] std::string ligneEcritureAnticipee(const EtatServeurLan &etat,
                                                 std::uint64_t numero);
// Lays the write-ahead lines numbered above `dejaLus` over what the state
// file gave: the ids and the revision, and with `restaurerFile` the queue
// and its replay. A line that is cut or damaged is skipped and named; the lines
// after it still count, each carrying its own number.
struct LectureEcritureAnticipee {
  std::uint64_t dernier = 0; // highest line number seen (at least dejaLus)
  std::size_t reprises = 0;  // lines laid over the state file
  std::vector<std::size_t> endommagees; // places in the file, from 1
};
[[nodiscard]] LectureEcritureAnticipee
lireEcritureAnticipee(EtatServeurLan &etat, std::string_view texte,
                      std::uint64_t dejaLus, bool restaurerFile);
// Member of a queue entry holding its write-ahead line number: the page names
// it to acknowledge the entry once its inbox holds it.
constexpr const char *CLE_NUMERO_MUTATION = "seq";
// The highest number an acknowledgement may name: the page counts in
// doubles, which hold every integer up to it exactly.
constexpr std::uint64_t NUMERO_MUTATION_MAX = (std::uint64_t{1} << 53) - 1;
// The write-ahead line number of a queue entry, 0 when it has none.
[[nodiscard]] std::uint64_t numeroMutation(const nlohmann::json &entree);
// Shows the `combien` oldest queue entries (those already durable) without
// taking them out: they stay queued, and are shown again at every pull,
// until the page acknowledges their numbers. The account and invitation
// lists changed on the server come with it, and keep coming (their change
// flags stay up) until the page acknowledges them too.
[[nodiscard]] std::string tirerMutations(EtatServeurLan &etat,
                                         std::int64_t maintenantMs,
                                         std::size_t combien);
struct IssueAcquittement {
  std::size_t retirees = 0;
  // Numbers that matched no entry handed out and still queued.
  std::vector<std::uint64_t> ignores;
};
// Takes out of the queue the entries whose number is in `numeros` and was
// handed out (numbers are given in queue order, so those handed out are the
// ones up to `dernierRemis`); any other number changes nothing.
[[nodiscard]] IssueAcquittement
acquitterMutations(EtatServeurLan &etat,
                   const std::vector<std::uint64_t> &numeros,
                   std::uint64_t dernierRemis);

} // namespace kalvor::lan
