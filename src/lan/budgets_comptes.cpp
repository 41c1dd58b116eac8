/*
 * Meters the bytes each account sends, over a sliding hour and while changes wait in the queue.
 * verifier only tests a change and records no bytes; compterAcceptee must follow once the change
 * is accepted, and oublierEnFile when it leaves the queue. Leaving the queue frees the waiting
 * totals but not the hourly one, which shrinks only as entries age out in verifier.
 */
#include "lan/budgets_comptes.h"

#include "lan/etat_serveur_lan.h"

#include <algorithm>

namespace kalvor::lan {

std::optional<ReponseHttp> BudgetsComptes::verifier(const std::string &compte,
                                                    std::size_t octets,
                                                    std::int64_t t) {
  BudgetCompte &budget = budgets_[compte];
  // Entries are appended on acceptance, so the oldest is in front; one exactly 3600000 ms old is
  // already dropped.
  while (!budget.recus.empty() &&
         budget.recus.front().first <= t - FENETRE_BUDGET_MS) {
    budget.recusFenetre -= budget.recus.front().second;
    budget.recus.pop_front();
  }
  if (budget.recusFenetre + octets > OCTETS_PAR_COMPTE_PAR_HEURE_MAX) {
    const std::int64_t attente =
        budget.recus.empty()
            ? FENETRE_BUDGET_MS
            : budget.recus.front().first + FENETRE_BUDGET_MS - t;
    // Whole minutes, rounded down but at least 1: 150000 ms gives 2, 30000 ms gives 1 rather than
    // 0.
    const std::int64_t minutes = std::max<std::int64_t>(1, attente / 60000);
    return refus(429,
                 "Ce compte a envoyé plus de " +
                     std::to_string(OCTETS_PAR_COMPTE_PAR_HEURE_MAX >> 20) +
                     " Mo de modifications dans l'heure : modification "
                     "non prise en compte, réessayez dans " +
                     std::to_string(minutes) + " min.");
  }
  if (budget.enFile + octets > FILE_OCTETS_PAR_COMPTE_MAX ||
      octetsEnFile_ + octets > FILE_OCTETS_MAX) {
    return refus(429, "Trop de modifications attendent l'appareil maître : "
                      "modification non prise en compte, réessayez dans "
                      "quelques secondes.");
  }
  return std::nullopt;
}

void BudgetsComptes::compterAcceptee(const std::string &compte,
                                     const std::string &op, std::size_t octets,
                                     std::int64_t maintenantMs) {
  BudgetCompte &budget = budgets_[compte];
  budget.recus.emplace_back(maintenantMs, octets);
  budget.recusFenetre += octets;
  budget.enFile += octets;
  octetsEnFile_ += octets;
  octetsParOp_[op] = {compte, octets};
}

void BudgetsComptes::oublierEnFile(const std::string &op) {
  const auto it = octetsParOp_.find(op);
  if (it == octetsParOp_.end()) {
    return;
  }
  const auto &[compte, octets] = it->second;
  if (const auto b = budgets_.find(compte); b != budgets_.end()) {
    // Capped at the current total, since an unsigned subtraction below zero would wrap to a huge
    // count.
    b->second.enFile -= std::min(b->second.enFile, octets);
  }
  octetsEnFile_ -= std::min(octetsEnFile_, octets);
  // Erased last: compte and octets are references into this entry.
  octetsParOp_.erase(it);
}

} // namespace kalvor::lan
