// Result of a fallible operation: the value, or the French text that says
// which step failed. Nothing is thrown across threads, sockets or the bridge.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kalvor {

template <typename T> class [[nodiscard]] Resultat {
public:
  static Resultat succes(T valeur) {
    Resultat r;
    r.valeur_ = std::move(valeur);
    return r;
  }
  static Resultat echec(std::string message) {
    Resultat r;
    r.erreur_ = std::move(message);
    return r;
  }

  [[nodiscard]] bool ok() const { return valeur_.has_value(); }
  [[nodiscard]] const T &valeur() const & { return *valeur_; }
  [[nodiscard]] T &&valeur() && { return std::move(*valeur_); }
  [[nodiscard]] const std::string &erreur() const { return erreur_; }

private:
  Resultat() = default;
  std::optional<T> valeur_;
  std::string erreur_;
};

// For operations that succeed with nothing to give back.
struct Rien {};

} // namespace kalvor
