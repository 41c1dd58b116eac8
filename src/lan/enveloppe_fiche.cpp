/*
 * Works out the version and the timestamps a record gets when it is written, from what was stored
 * or deleted before the write.
 */
#include "lan/enveloppe_fiche.h"

#include "lan/texte.h"

#include <algorithm>

namespace kalvor::lan {

using nlohmann::json;

std::uint64_t versionCourante(const AvantEcriture &avant) {
  if (avant.stockee != nullptr) {
    return entierPositifDans(*avant.stockee, "version_enregistrement")
        .value_or(1);
  }
  return avant.versionSupprimee.value_or(0);
}

std::uint64_t versionSuivante(const AvantEcriture &avant) {
  if (avant.stockee == nullptr) {
    return versionCourante(avant) + 1;
  }
  // With version 3 stored and a base of 5 the result is 6, above what either side has seen.
  return std::max(versionCourante(avant), avant.versionBase.value_or(0)) + 1;
}

void estampillerEnveloppe(json &fiche, const AvantEcriture &avant,
                          const std::string &opUuid,
                          const std::string &maintenant) {
  // A missing or non-text cree_le falls back to the instant of this write, as for a new record.
  std::string creation = maintenant;
  if (avant.stockee != nullptr && avant.stockee->is_object()) {
    if (const auto it = avant.stockee->find("cree_le");
        it != avant.stockee->end() && it->is_string()) {
      creation = it->get<std::string>();
    }
  }
  fiche["version_enregistrement"] = versionSuivante(avant);
  fiche["op_uuid"] = opUuid;
  fiche["cree_le"] = creation;
  fiche["modifie_le"] = maintenant;
}

} // namespace kalvor::lan
