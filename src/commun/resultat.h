// Result of a fallible operation: the value, or the French text that says
// which step failed with the kind of failure, so that a caller answers a
// status (refused, not found…) without a side channel. Nothing is thrown
// across threads, sockets or the bridge.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kalvor {

// What went wrong, as far as a caller must tell failures apart; the text
// stays the one thing shown to people.
enum class Genre {
  EchecSysteme,   // the system or a child process failed (the default)
  EntreeInvalide, // the request or the data given is malformed
  Refus,          // not allowed: missing, wrong or expired credentials
  Interdit,       // allowed to ask, not to do this (a role's limit)
  Introuvable,    // what is named does not exist
  Conflit,        // based on a state that has changed since
};

template <typename T> class [[nodiscard]] Resultat {
public:
  static Resultat succes(T valeur) {
    Resultat r;
    r.valeur_ = std::move(valeur);
    return r;
  }
  static Resultat echec(std::string message) {
    return echec(Genre::EchecSysteme, std::move(message));
  }
  static Resultat echec(Genre genre, std::string message) {
    Resultat r;
    r.genre_ = genre;
    r.erreur_ = std::move(message);
    return r;
  }
  // The failure of another step, kind and text unchanged.
  template <typename U> static Resultat echecDe(const Resultat<U> &autre) {
    return echec(autre.genre(), autre.erreur());
  }

  [[nodiscard]] bool ok() const { return valeur_.has_value(); }
  [[nodiscard]] const T &valeur() const & { return *valeur_; }
  [[nodiscard]] T &&valeur() && { return std::move(*valeur_); }
  [[nodiscard]] const std::string &erreur() const { return erreur_; }
  // Meaningful only when !ok().
  [[nodiscard]] Genre genre() const { return genre_; }

private:
  Resultat() = default;
  std::optional<T> valeur_;
  Genre genre_ = Genre::EchecSysteme;
  std::string erreur_;
};

// For operations that succeed with nothing to give back.
struct Rien {};

} // namespace kalvor
