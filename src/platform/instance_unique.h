// One running program per user: a second start finds the first and hands
// over to it (it opens the browser on the running one) instead of serving
// the same data twice.
#pragma once

#include <memory>
#include <string>

namespace kalvor::plateforme {

class InstanceUnique {
public:
  // Claims the name `nom` for this user's session; the claim lasts as long
  // as the object (and ends with the process, even after a crash).
  explicit InstanceUnique(const std::string &nom);
  InstanceUnique(const InstanceUnique &) = delete;
  InstanceUnique &operator=(const InstanceUnique &) = delete;
  ~InstanceUnique();

  // False when another program of this user already holds the name.
  [[nodiscard]] bool premiere() const { return premiere_; }

private:
  void *poignee_ = nullptr;
  bool premiere_ = true;
};

} // namespace kalvor::plateforme
