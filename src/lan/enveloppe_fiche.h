// The envelope rule of a write to a shared record: the version it gets and
// the creation instant it keeps. The page's store applies the same rule
// (web/core/enveloppe.ts); tests/enveloppe_ecriture_cas.json holds the cases
// that both sides must answer alike.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kalvor::lan {

struct AvantEcriture {
  const nlohmann::json *stockee = nullptr; // the stored record, if any
  // The version the record had when it was deleted, if it was.
  std::optional<std::uint64_t> versionSupprimee;
  // The version the writer started from; none for a creation.
  std::optional<std::uint64_t> versionBase;
};

// The stored version (an unreadable one counts 1), else the deleted one,
// so a re-created record counts on above its deletion; else 0.
[[nodiscard]] std::uint64_t versionCourante(const AvantEcriture &avant);
// One above both the current version and the writer's base; a creation
// ignores the base. The caller refuses a result past ENTIER_JSON_MAX.
[[nodiscard]] std::uint64_t versionSuivante(const AvantEcriture &avant);
// Sets version_enregistrement, op_uuid, cree_le and modifie_le of `fiche`.
void estampillerEnveloppe(nlohmann::json &fiche, const AvantEcriture &avant,
                          const std::string &opUuid,
                          const std::string &maintenant);

} // namespace kalvor::lan
