// Routes of the team API that open and close a session: the salt of an
// identifier, the join by invitation, the sign-in challenge, the sign-in and
// the sign-out.
#include "lan/etat_serveur_lan.h"
#include "lan/texte.h"
#include "update/hmac_sha256.h"

#include <algorithm>

using nlohmann::json;

namespace kalvor::lan {
namespace {

std::string identifiantMinuscule(const json &objet) {
  return enMinuscules(texteDe(objet, "identifiant"));
}

// An account without a password hash signs in by PIN alone: routeConnexion then skips the password
// proof.
bool aMotDePasse(const json &compte) {
  return !texteDe(compte, "mot_de_passe_hash_hex").empty();
}

std::string roleOuOperateur(const json &compte) {
  const std::string role = texteDe(compte, "role");
  return role.empty() ? std::string("operateur") : role;
}

} // namespace

// The identifier is compared in lower case on both sides, so "Awa" finds "awa". An empty one
// matches nothing and ends in the 404.
ReponseHttp routeSel(const EtatServeurLan &etat, std::string_view requete) {
  const std::string identifiant =
      enMinuscules(rogner(reparerUtf8(valeurRequete(requete, "identifiant"))));
  const json *inactif = nullptr;
  if (!identifiant.empty()) {
    for (const auto &compte : etat.comptes) {
      if (identifiantMinuscule(compte) != identifiant) {
        continue;
      }
      if (vraiDans(compte, "actif")) {
        return reponseJson(
            200, json{{"ok", true},
                      {"sel_hex", texteDe(compte, "sel_hex")},
                      {"a_mot_de_passe", aMotDePasse(compte)},
                      {"premier_acces", vraiDans(compte, "premier_acces")}});
      }
      // Only remembered, not answered yet: an active account with the same identifier may come
      // later in the list and wins. The 403 is given when every match is inactive.
      inactif = &compte;
    }
  }
  if (inactif != nullptr) {
    return refus(403, "Ce compte a été révoqué par le Propriétaire.");
  }
  return refus(404,
               "Identifiant collaborateur introuvable sur l'appareil maître.");
}

namespace {

// Rounds up, so that a client told to wait is never told 0 s: 1 ms gives "1", 1000 gives "1", 1001
// gives "2".
std::string secondes(std::int64_t ms) {
  return std::to_string((ms + 999) / 1000);
}

// Every wrong code is a try against each invitation still open to a join:
// past the bound an invitation is dead, whatever the guesser's addresses.
void compterCodeFaux(EtatServeurLan &etat, std::int64_t maintenantMs) {
  for (auto &invitation : etat.invitations) {
    if (!invitation.estObjet()) {
      continue;
    }
    const std::string &statut = invitation.statut();
    const auto fin = invitation.expireLeMs();
    // An invitation past its end time is skipped even if its status does not say so yet, as
    // routeRejoindre marks it expired only when its code is presented. A missing or zero end time
    // means no time limit. A "reservee" invitation still counts wrong codes.
    if (statut == "consommee" || statut == "annulee" || statut == "bloquee" ||
        (fin && *fin > 0 && static_cast<std::int64_t>(*fin) < maintenantMs)) {
      continue;
    }
    invitation.compterCodeFaux(
        static_cast<std::uint64_t>(CODES_FAUX_PAR_INVITATION_MAX));
    etat.invitationsModifiees = true;
  }
}

// Upper-case digits are refused, which valeurHex relies on.
bool hexMinuscule(std::string_view texte, std::size_t longueur) {
  return texte.size() == longueur &&
         std::all_of(texte.begin(), texte.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Valid only for characters that passed hexMinuscule: '7' gives 7, 'c' gives 12.
int valeurHex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// A new credential hash travels masked by a key only the device that knows
// the old credentials and this server can make, so a first access
// overheard on the Wi-Fi gives away no hash to answer later challenges with.
std::optional<std::string> demasquer(std::string_view masque,
                                     const std::string &cle,
                                     const std::string &usage,
                                     const std::string &nonce) {
  // 64 digits are 32 bytes, exactly the length of an HMAC-SHA256 output, so the mask covers each
  // byte once and the loop stays within both.
  if (!hexMinuscule(masque, 64)) {
    return std::nullopt;
  }
  // The usage label gives the PIN and the password different masks under the same key and nonce.
  // With one shared mask, XORing the two masked values would reveal the XOR of the two hashes.
  const auto flot = maj::hmacSha256(cle, usage + ":" + nonce);
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string clair;
  clair.reserve(64);
  for (std::size_t i = 0; i < 32; ++i) {
    // XOR undoes itself, so applying the mask again gives the clear byte: masked "a3" with mask
    // byte 0x5c gives 0xff, written as "ff".
    const int octet =
        ((valeurHex(masque[2 * i]) << 4) | valeurHex(masque[2 * i + 1])) ^
        flot[i];
    clair.push_back(CHIFFRES[octet >> 4]);
    clair.push_back(CHIFFRES[octet & 0x0f]);
  }
  return clair;
}

// Gives the first match, active or not, so callers test "actif" themselves. The pointer leads into
// the list itself, which is how routeConnexion rewrites the account. An empty identifier is
// refused early, or it would match an account that has none.
json *compteParIdentifiant(EtatServeurLan &etat, const std::string &ident) {
  if (ident.empty()) {
    return nullptr;
  }
  for (auto &candidat : etat.comptes) {
    if (identifiantMinuscule(candidat) == ident) {
      return &candidat;
    }
  }
  return nullptr;
}

} // namespace

// Checks run from budget to code, status, end time and account. The flag in the result stays false
// on every path; changes to invitations are signalled through invitationsModifiees.
IssueRoute routeRejoindre(EtatServeurLan &etat, const json &corps,
                          const std::string &adresse,
                          std::int64_t maintenantMs) {
  // A guess refused by the budget learns nothing, not even whether it was
  // right: the code is looked at only within it.
  if (const auto attente = etat.garde.attenteCodes(adresse, maintenantMs);
      attente > 0) {
    return {refus(429, "Trop de codes d'invitation erronés sur l'appareil "
                       "maître : réessayez dans " +
                           secondes(attente) + " s."),
            false};
  }
  const std::string code(rogner(texteDe(corps, "code")));
  InvitationLan *invitation = nullptr;
  // An empty code is not compared with any invitation, so it cannot match one whose code is empty;
  // it is then counted as a wrong code.
  if (!code.empty()) {
    for (auto &candidate : etat.invitations) {
      if (candidate.code() == code) {
        invitation = &candidate;
        break;
      }
    }
  }
  if (invitation == nullptr) {
    etat.garde.codeFaux(adresse, maintenantMs);
    // Only a code that matches no invitation counts against the open ones. A known but unusable
    // code, below, costs just the budget of the address.
    compterCodeFaux(etat, maintenantMs);
    return {refus(404, "Code d'invitation introuvable sur l'appareil maître."),
            false};
  }
  // A code that can no longer be used proves nothing either: it costs the
  // budget as a wrong one does.
  const std::string statut = invitation->statut();
  if (statut == "consommee") {
    etat.garde.codeFaux(adresse, maintenantMs);
    return {refus(400, "Cette invitation a déjà été utilisée."), false};
  }
  if (statut == "annulee") {
    etat.garde.codeFaux(adresse, maintenantMs);
    return {refus(400, "Cette invitation a été annulée."), false};
  }
  if (statut == "bloquee") {
    etat.garde.codeFaux(adresse, maintenantMs);
    return {refus(400, "Cette invitation a été bloquée après trop de codes "
                       "erronés. Demandez-en une nouvelle au propriétaire."),
            false};
  }
  const auto fin = invitation->expireLeMs();
  // The comparison is strict: the code still works at the exact millisecond of its end time.
  if (fin && *fin > 0 && static_cast<std::int64_t>(*fin) < maintenantMs) {
    etat.garde.codeFaux(adresse, maintenantMs);
    if (invitation->changerStatut("expiree")) {
      etat.invitationsModifiees = true;
    }
    return {refus(400, "Cette invitation de 15 minutes a expiré. Demandez-en "
                       "une nouvelle au propriétaire."),
            false};
  }
  const std::string collaborateurId = invitation->collaborateurId();
  const std::string identifiant = enMinuscules(invitation->identifiant());
  const json *compte = nullptr;
  for (const auto &candidat : etat.comptes) {
    const std::string id = texteDe(candidat, "id");
    const std::string ident = identifiantMinuscule(candidat);
    // Either the id or the identifier is enough, and the first account in list order wins. The
    // empty checks keep an invitation lacking one of them from matching an account that lacks it
    // too.
    if ((!collaborateurId.empty() && id == collaborateurId) ||
        (!identifiant.empty() && ident == identifiant)) {
      compte = &candidat;
      break;
    }
  }
  // From here on the code was right, so a missing or revoked account costs nothing from the code
  // budget.
  if (compte == nullptr) {
    return {refus(404, "Compte collaborateur associé introuvable."), false};
  }
  if (!vraiDans(*compte, "actif")) {
    return {refus(403, "Ce compte collaborateur a été révoqué."), false};
  }
  json reponse{{"ok", true},
               {"identifiant", texteDe(*compte, "identifiant")},
               {"nom_complet", texteDe(*compte, "nom_complet")},
               {"role", roleOuOperateur(*compte)},
               {"premier_acces", vraiDans(*compte, "premier_acces")},
               {"a_mot_de_passe", aMotDePasse(*compte)},
               {"sel_hex", texteDe(*compte, "sel_hex")}};
  // "reservee" is not among the statuses refused above, so a join left halfway can be repeated
  // with the same code until it expires. The invitation becomes "consommee" only when
  // routeConnexion succeeds with that code.
  if (invitation->changerStatut("reservee")) {
    etat.invitationsModifiees = true;
  }
  return {reponseJson(200, reponse), false};
}

// First half of the sign-in: the nonce stored here is the one routeConnexion consumes, and the
// client proves its hashes by computing an HMAC over it.
ReponseHttp routeDefi(EtatServeurLan &etat, const json &corps,
                      const std::string &nonceNeuf, const std::string &adresse,
                      std::int64_t maintenantMs) {
  const std::string identifiant =
      enMinuscules(rogner(texteDe(corps, "identifiant")));
  const json *compte = compteParIdentifiant(etat, identifiant);
  if (compte == nullptr) {
    return refus(401, "Identifiant introuvable sur l'appareil maître.");
  }
  if (!vraiDans(*compte, "actif")) {
    return refus(403,
                 "Ce compte collaborateur a été révoqué par le Propriétaire.");
  }
  // Two characters per random byte are expected. Any other length counts as failed generation, and
  // no challenge is stored from it.
  if (nonceNeuf.size() != 2 * OCTETS_DEFI) {
    return refus(500, "Génération du défi de connexion impossible.");
  }
  const std::int64_t fin = maintenantMs + DUREE_DEFI_MS;
  // The challenge is stored with the identifier it was asked for, and routeConnexion passes its
  // own identifier when consuming it.
  etat.garde.ajouterDefi(Defi{nonceNeuf, identifiant, adresse, fin},
                         maintenantMs);
  return reponseJson(
      200, json{{"ok", true}, {"nonce", nonceNeuf}, {"expire_le_ms", fin}});
}

// Second half of the sign-in. The order matters: attempt limit, challenge, proofs, then every
// remaining check, and only after those are accounts, invitations and sessions changed. A refusal
// therefore leaves those three as they were, though the attempt limit and the challenge may
// already have been used.
IssueRoute routeConnexion(EtatServeurLan &etat, const json &corps,
                          const std::string &jetonNeuf,
                          const std::string &adresse,
                          std::int64_t maintenantMs) {
  const std::string identifiant =
      enMinuscules(rogner(texteDe(corps, "identifiant")));
  json *compte = compteParIdentifiant(etat, identifiant);
  if (compte == nullptr) {
    return {refus(401, "Identifiant introuvable sur l'appareil maître."),
            false};
  }
  if (!vraiDans(*compte, "actif")) {
    return {refus(403,
                  "Ce compte collaborateur a été révoqué par le Propriétaire."),
            false};
  }
  const std::string nonce = texteDe(corps, "defi");
  const std::string preuvePin = texteDe(corps, "pin_preuve_hex");
  if (preuvePin.empty() && !texteDe(corps, "pin_hash_hex").empty()) {
    // A page from before the challenge sends the hash itself, which anyone
    // on the Wi-Fi could replay: it is never taken.
    return {refus(400, "Cette page de connexion est périmée : rechargez la "
                       "page, puis connectez-vous à nouveau."),
            false};
  }
  // Tested before the challenge is consumed and before any proof is compared, so a caller made to
  // wait learns nothing about its PIN, even a right one.
  if (const auto attente =
          etat.garde.attenteConnexion(identifiant, adresse, maintenantMs);
      attente > 0) {
    return {refus(429, "Trop de tentatives de connexion depuis cet appareil "
                       "pour cet identifiant : réessayez dans " +
                           secondes(attente) + " s."),
            false};
  }
  // Consumed before the proofs are checked, so one challenge serves one try: after a wrong PIN the
  // client must ask routeDefi for another. A refusal here is not counted as a wrong sign-in.
  if (!etat.garde.consommerDefi(nonce, identifiant, maintenantMs)) {
    return {refus(401, "Défi de connexion expiré ou déjà utilisé : "
                       "réessayez."),
            false};
  }
  // Wrong PIN and wrong password both pass through here, so both count against the same identifier
  // and address.
  const auto echec = [&](std::string_view message) {
    etat.garde.connexionFausse(identifiant, adresse, maintenantMs);
    return IssueRoute{refus(401, message), false};
  };
  const std::string pinStocke = texteDe(*compte, "pin_hash_hex");
  const std::string mdpStocke = texteDe(*compte, "mot_de_passe_hash_hex");
  // The stored hash is the HMAC key and the nonce the message, so the hash itself does not travel.
  // An account without a PIN hash is refused outright: with an empty key anyone could compute the
  // expected proof.
  if (pinStocke.empty() ||
      !empreintesEgales(preuvePin, maj::hmacSha256Hex(pinStocke, nonce))) {
    return echec("Code PIN incorrect.");
  }
  if (aMotDePasse(*compte) &&
      !empreintesEgales(texteDe(corps, "mot_de_passe_preuve_hex"),
                        maj::hmacSha256Hex(mdpStocke, nonce))) {
    return echec("Mot de passe incorrect.");
  }
  // Recorded as soon as the proofs hold. A first access refused below has still used its
  // challenge, so the page must request a new one before sending its new credentials again.
  etat.garde.connexionReussie(identifiant, adresse);
  const bool premierAcces = vraiDans(*compte, "premier_acces");
  const std::string nouveauSel = texteDe(corps, "nouveau_sel_hex");
  std::optional<std::string> nouveauPin;
  std::optional<std::string> nouveauMdp;
  if (premierAcces) {
    // Must match the client's key exactly: the PIN hash, then the password hash, with nothing
    // between. Without an old password the key is the PIN hash alone.
    const std::string cle = pinStocke + mdpStocke;
    nouveauPin = demasquer(texteDe(corps, "nouveau_pin_hash_masque_hex"), cle,
                           "nouveau_pin_hash_hex", nonce);
    nouveauMdp = demasquer(texteDe(corps, "nouveau_mdp_hash_masque_hex"), cle,
                           "nouveau_mdp_hash_hex", nonce);
  }
  // Only the masked hashes' form can be checked here; the length of the password and the six
  // digits of the PIN are invisible to the server. A hash missing or malformed gives nullopt and
  // ends here.
  if (premierAcces && (nouveauSel.empty() || !nouveauPin || !nouveauMdp)) {
    return {refus(400, "Premier accès : vous devez définir votre nouveau mot "
                       "de passe personnel (6+ caractères) et votre nouveau "
                       "PIN à 6 chiffres."),
            false};
  }
  // Checked before the account is rewritten, or a failed token would leave new credentials in
  // place while the client was told of an error.
  if (jetonNeuf.size() != 64) {
    return {refus(500, "Génération du jeton de session impossible."), false};
  }
  // Outside a first access, new salts and hashes in the request are ignored, so an ordinary
  // sign-in cannot change credentials. The four fields change together, because a new hash kept
  // beside the old salt would not match what the client derives.
  if (premierAcces) {
    (*compte)["sel_hex"] = nouveauSel;
    (*compte)["pin_hash_hex"] = *nouveauPin;
    (*compte)["mot_de_passe_hash_hex"] = *nouveauMdp;
    (*compte)["premier_acces"] = false;
    etat.comptesModifies = true;
  }
  const std::string codeInvite(rogner(texteDe(corps, "code_invite")));
  // The invitation is used up only now that the sign-in has succeeded. An unknown code, or a
  // status that does not change, is passed over without failing the sign-in.
  if (!codeInvite.empty()) {
    for (auto &invitation : etat.invitations) {
      if (invitation.code() == codeInvite &&
          invitation.changerStatut("consommee")) {
        etat.invitationsModifiees = true;
      }
    }
  }
  // The label is free text from the client, so it is cut to a fixed length; one that is missing or
  // not a string keeps the default.
  std::string libelle = "Appareil collaborateur";
  if (const auto it = corps.find("device_label");
      it != corps.end() && it->is_string()) {
    libelle = premiersCaracteres(it->get<std::string>(),
                                 LONGUEUR_MAX_LIBELLE_APPAREIL);
  }
  // Identity and role come from the stored account, never from the request. The end time is
  // counted from this sign-in.
  etat.sessions.push_back(SessionLan::depuisJson(
      json{{"token", jetonNeuf},
           {"compte_id", texteDe(*compte, "id")},
           {"identifiant", texteDe(*compte, "identifiant")},
           {"nom_complet", texteDe(*compte, "nom_complet")},
           {"role", roleOuOperateur(*compte)},
           {"device_label", libelle},
           {"cree_le_ms", maintenantMs},
           {"derniere_activite_ms", maintenantMs},
           {"expire_le_ms", maintenantMs + DUREE_SESSION_MS},
           {"revoquee", false}}));
  // The account object holds the salt and hashes, so the reply carries vuePublique's result
  // instead of the object itself.
  return {reponseJson(200, json{{"ok", true},
                                {"token", jetonNeuf},
                                {"compte", vuePublique(*compte)},
                                {"structure", etat.structure},
                                {"revision", etat.revision}}),
          true};
}

IssueRoute routeDeconnexion(EtatServeurLan &etat, std::string_view jeton) {
  // Anyone may call this route: only a session that really ended costs a
  // write of the state file.
  const bool finie = revoquerJeton(etat, jeton);
  // The answer is the same whether or not the token named a session, so the caller cannot use this
  // route to test tokens.
  return {reponseJson(200, json{{"ok", true}}), finie};
}

} // namespace kalvor::lan
