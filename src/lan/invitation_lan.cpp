/*
 * Holds each pushed invitation twice: as typed fields the routes compare, and as the JSON object
 * it came from, which goes back out with only the status and the wrong-code count rewritten. The
 * two mutators update field and object together, so what the principal pulls agrees with what the
 * routes saw.
 */
#include "lan/invitation_lan.h"

#include "lan/texte.h"

using nlohmann::json;

namespace kalvor::lan {

InvitationLan InvitationLan::depuisJson(json objet) {
  InvitationLan i;
  i.code_ = texteDe(objet, "code");
  i.statut_ = texteDe(objet, "statut");
  i.expireLeMs_ = entierPositifDans(objet, "expire_le_ms");
  i.codesFaux_ = entierPositifDans(objet, "codes_faux").value_or(0);
  i.collaborateurId_ = texteDe(objet, "collaborateur_id");
  i.identifiant_ = texteDe(objet, "identifiant");
  // Moved last, because the reads above still need the object.
  i.stockee_ = std::move(objet);
  return i;
}

bool InvitationLan::changerStatut(const std::string &statut) {
  if (statut_ == statut) {
    return false;
  }
  stockee_["statut"] = statut;
  statut_ = statut;
  return true;
}

void InvitationLan::compterCodeFaux(std::uint64_t maximum) {
  codesFaux_ += 1;
  stockee_["codes_faux"] = codesFaux_;
  // With a maximum of 5, a count of 4 becomes 5 and blocks; a count pushed already past the
  // maximum blocks too.
  if (codesFaux_ >= maximum) {
    stockee_["statut"] = "bloquee";
    statut_ = "bloquee";
  }
}

std::vector<InvitationLan> invitationsDepuisJson(const json &liste) {
  std::vector<InvitationLan> invitations;
  for (const auto &element : liste) {
    invitations.push_back(InvitationLan::depuisJson(element));
  }
  return invitations;
}

json invitationsEnJson(const std::vector<InvitationLan> &invitations) {
  json liste = json::array();
  for (const auto &invitation : invitations) {
    liste.push_back(invitation.enJson());
  }
  return liste;
}

} // namespace kalvor::lan
