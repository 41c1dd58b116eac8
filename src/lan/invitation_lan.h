// An invitation as the LAN server's join and sign-in routes read it. The
// principal pushes the list; the server changes a status or a count of wrong
// codes and hands the list back with the next pull, as the objects it was
// pushed as (members this version does not read are kept, and so is an
// element that is not an object).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::lan {

class InvitationLan {
public:
  [[nodiscard]] static InvitationLan depuisJson(nlohmann::json objet);

  [[nodiscard]] bool estObjet() const { return stockee_.is_object(); }
  [[nodiscard]] const std::string &code() const { return code_; }
  [[nodiscard]] const std::string &statut() const { return statut_; }
  [[nodiscard]] std::optional<std::uint64_t> expireLeMs() const {
    return expireLeMs_;
  }
  [[nodiscard]] const std::string &collaborateurId() const {
    return collaborateurId_;
  }
  // As given, in any case; the routes compare it in lower case.
  [[nodiscard]] const std::string &identifiant() const { return identifiant_; }

  // True when the status changed.
  bool changerStatut(const std::string &statut);
  // One more wrong code tried while it was open; blocked at `maximum`.
  void compterCodeFaux(std::uint64_t maximum);

  [[nodiscard]] const nlohmann::json &enJson() const { return stockee_; }

private:
  std::string code_;
  std::string statut_;
  std::optional<std::uint64_t> expireLeMs_;
  std::uint64_t codesFaux_ = 0;
  std::string collaborateurId_;
  std::string identifiant_;
  nlohmann::json stockee_;
};

// The list as the principal pushed it, and back.
[[nodiscard]] std::vector<InvitationLan>
invitationsDepuisJson(const nlohmann::json &liste);
[[nodiscard]] nlohmann::json
invitationsEnJson(const std::vector<InvitationLan> &invitations);

} // namespace kalvor::lan
