// What one account's phones may make the host hold: changes waiting for
// the principal's pull, and changes sent over the last hour (a club's
// records weigh a few kilobytes; a photo a few hundred). Past either the
// phone is told to wait (429) and nothing is recorded, so one operator
// cannot bloat the host, its state file and every phone's snapshot.
// Nothing here locks: the service holds its state's mutex around each call.
#pragma once

#include "http/message.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kalvor::lan {

constexpr std::size_t FILE_OCTETS_PAR_COMPTE_MAX = 16u << 20;
constexpr std::size_t FILE_OCTETS_MAX = 64u << 20; // all accounts together
constexpr std::size_t OCTETS_PAR_COMPTE_PAR_HEURE_MAX = 64u << 20;
constexpr std::int64_t FENETRE_BUDGET_MS = 3600000;

class BudgetsComptes {
public:
  // A refusal when a change of `octets` bytes from `compte` at `maintenantMs`
  // would pass a budget.
  [[nodiscard]] std::optional<http::ReponseHttp>
  verifier(const std::string &compte, std::size_t octets,
           std::int64_t maintenantMs);
  // An accepted change now waits in the queue under its operation id.
  void compterAcceptee(const std::string &compte, const std::string &op,
                       std::size_t octets, std::int64_t maintenantMs);
  // The change `op` left the queue (acknowledged, or taken back).
  void oublierEnFile(const std::string &op);

private:
  struct BudgetCompte {
    std::size_t enFile = 0;
    std::deque<std::pair<std::int64_t, std::size_t>> recus; // time, bytes
    std::size_t recusFenetre = 0;
  };
  std::map<std::string, BudgetCompte, std::less<>> budgets_; // by account id
  // Account and size of each queued change.
  std::map<std::string, std::pair<std::string, std::size_t>, std::less<>>
      octetsParOp_;
  std::size_t octetsEnFile_ = 0;
};

} // namespace kalvor::lan
