/*
 * Rebuilds a session from its stored JSON object, tells whether it is still usable at a given
 * time, and records activity or the session's end. Each change goes both to the JSON object and to
 * the typed member read from it, so active() and the object given out by enJson() agree.
 */
#include "lan/session_lan.h"

#include "lan/texte.h"

namespace kalvor::lan {

SessionLan SessionLan::depuisJson(nlohmann::json objet) {
  SessionLan s;
  s.jeton_ = texteDe(objet, "token");
  s.compteId_ = texteDe(objet, "compte_id");
  s.libelleAppareil_ = texteDe(objet, "device_label");
  s.expireLeMs_ = entierPositifDans(objet, "expire_le_ms");
  s.derniereActiviteMs_ = entierPositifDans(objet, "derniere_activite_ms");
  s.revoquee_ = vraiDans(objet, "revoquee");
  s.motifFin_ = texteDe(objet, "motif_fin");
  // Moved last, because the reads above need the object intact.
  s.stockee_ = std::move(objet);
  return s;
}

bool SessionLan::active(std::int64_t maintenantMs) const {
  if (!stockee_.is_object() || revoquee_) {
    return false;
  }
  if (!expireLeMs_ || static_cast<std::int64_t>(*expireLeMs_) <= maintenantMs) {
    return false;
  }
  if (!derniereActiviteMs_) {
    return false;
  }
  std::int64_t inactif =
      maintenantMs - static_cast<std::int64_t>(*derniereActiviteMs_);
  // A clock set back gives a negative gap, counted as zero. A gap of exactly 300000 ms still
  // passes; 300001 does not.
  if (inactif < 0) {
    inactif = 0;
  }
  return inactif <= INACTIVITE_MAX_MS;
}

void SessionLan::revoquer() {
  stockee_["revoquee"] = true;
  revoquee_ = true;
}

void SessionLan::terminer(std::string_view motif) {
  stockee_["revoquee"] = true;
  stockee_["motif_fin"] = std::string(motif);
  revoquee_ = true;
  motifFin_ = std::string(motif);
}

void SessionLan::noterActivite(std::int64_t maintenantMs) {
  stockee_["derniere_activite_ms"] = maintenantMs;
  derniereActiviteMs_ = entierPositifDans(stockee_, "derniere_activite_ms");
}

} // namespace kalvor::lan
