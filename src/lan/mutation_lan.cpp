/*
 * Turns a phone's mutation body into typed fields, and an accepted change into the JSON entry
 * queued for the principal.
 */
#include "lan/mutation_lan.h"

#include "lan/texte.h"

using nlohmann::json;

namespace kalvor::lan {

DemandeMutation DemandeMutation::depuisJson(const json &corps) {
  DemandeMutation d;
  d.type = texteDe(corps, "type");
  d.table = texteDe(corps, "table");
  d.opUuid = texteDe(corps, "op_uuid");
  d.id = texteDe(corps, "id");
  if (const auto it = corps.find("record");
      it != corps.end() && it->is_object()) {
    d.record = *it;
  }
  d.baseVersion = entierPositifDans(corps, "base_version");
  // nlohmann parses an integer too large for 64 bits as a floating-point number, so both forms are
  // tested: 2^53 sets the flag, 2^53 - 1 does not.
  if (const auto it = corps.find("base_version"); it != corps.end()) {
    d.baseVersionHorsLimites =
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() > ENTIER_JSON_MAX) ||
        (it->is_number_float() &&
         it->get<double>() > static_cast<double>(ENTIER_JSON_MAX));
  }
  d.force = vraiDans(corps, "force");
  return d;
}

json EntreeFile::enJson() && {
  json entree{{"op_uuid", opUuid},
              {"type", type},
              {"table", table},
              {"utilisateur", utilisateur}};
  // The record is moved out, which is why the method takes an rvalue: the entry is spent
  // afterwards. Without a record, the id names the target.
  if (record) {
    entree["record"] = std::move(*record);
  } else {
    entree["id"] = id;
  }
  if (baseVersion) {
    entree["base_version"] = *baseVersion;
  }
  if (!appareil.empty()) {
    entree["appareil"] = appareil;
  }
  return entree;
}

} // namespace kalvor::lan
