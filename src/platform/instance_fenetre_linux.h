// One desktop window per data folder and user. The first start holds a
// name in the abstract socket namespace (the system frees it when the
// process ends, even after a crash); a later start with the same data
// folder calls the holder, which brings its window to the front, and ends
// instead of opening a second web engine on the same storage.
#pragma once

#include <functional>
#include <string>

namespace kalvor::plateforme {

enum class IssueRevendication {
  Premiere,     // this start owns the window (or no claim was possible)
  AutreAppelee, // another start holds it and acknowledged the call
  AutreMuette,  // another start holds it but did not answer in time
};

class InstanceFenetre {
public:
  // Claims `cle` (the data folder's path) for this user, or calls its
  // holder.
  explicit InstanceFenetre(const std::string &cle);
  InstanceFenetre(const InstanceFenetre &) = delete;
  InstanceFenetre &operator=(const InstanceFenetre &) = delete;
  ~InstanceFenetre();

  [[nodiscard]] IssueRevendication issue() const { return issue_; }

  // Non-blocking listening descriptor while this start holds the name,
  // -1 otherwise; readable when a later start calls.
  [[nodiscard]] int ecouteur() const { return ecouteur_; }

  // Takes every waiting call; for each one from this same user runs
  // `presenter`, then acknowledges it. Never blocks.
  void repondreAppels(const std::function<void()> &presenter) const;

private:
  IssueRevendication issue_ = IssueRevendication::Premiere;
  int ecouteur_ = -1;
};

} // namespace kalvor::plateforme
