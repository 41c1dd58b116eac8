// A collaborator device's session on the LAN server, as the server's logic
// reads it. Sessions come from a sign-in or from the state file, and go back
// to the file and to the server status as the object they were stored as:
// members this version does not read are kept, and the ones it changes
// (the end of a session, its last activity) are changed in both.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::lan {

constexpr std::int64_t INACTIVITE_MAX_MS = 300000;
constexpr std::int64_t DUREE_SESSION_MS = 86400000;

class SessionLan {
public:
  // From a stored object (a session the state file held, or one just made).
  [[nodiscard]] static SessionLan depuisJson(nlohmann::json objet);

  [[nodiscard]] const std::string &jeton() const { return jeton_; }
  [[nodiscard]] const std::string &compteId() const { return compteId_; }
  [[nodiscard]] const std::string &libelleAppareil() const {
    return libelleAppareil_;
  }
  [[nodiscard]] std::optional<std::uint64_t> expireLeMs() const {
    return expireLeMs_;
  }
  [[nodiscard]] std::optional<std::uint64_t> derniereActiviteMs() const {
    return derniereActiviteMs_;
  }
  [[nodiscard]] bool revoquee() const { return revoquee_; }
  // Why the server ended it ("duree", "inactivite", "compte"); empty when
  // the owner revoked it or it is open.
  [[nodiscard]] const std::string &motifFin() const { return motifFin_; }

  // Open, within its 24 hours and its 5 minutes of inactivity.
  [[nodiscard]] bool active(std::int64_t maintenantMs) const;

  // The owner revoked it.
  void revoquer();
  // The server ended it, for `motif`.
  void terminer(std::string_view motif);
  void noterActivite(std::int64_t maintenantMs);

  // The object the state file and the server status carry.
  [[nodiscard]] const nlohmann::json &enJson() const { return stockee_; }

private:
  std::string jeton_;
  std::string compteId_;
  std::string libelleAppareil_;
  std::optional<std::uint64_t> expireLeMs_;
  std::optional<std::uint64_t> derniereActiviteMs_;
  bool revoquee_ = false;
  std::string motifFin_;
  nlohmann::json stockee_ = nlohmann::json::object();
};

} // namespace kalvor::lan
