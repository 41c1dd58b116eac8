/*
 * Takes a teammate's answer about an event through a chain of refusals, then lays one record on
 * the server's copy and queues the same record for the principal. A refusal made after the session
 * check leaves the answers table, the queue and the revision as they were. The route takes no
 * lock: the service calls it with the state's mutex held, then writes the state file when the
 * issue asks for it. The helpers above the route supply the event rules, the date arithmetic and
 * the note's length.
 */
#include "lan/route_disponibilite.h"

#include "lan/texte.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

using nlohmann::json;

namespace kalvor::lan {
namespace {

// What makes an event answerable: its table, the exact stored status that still awaits answers,
// and the member holding its date.
struct EvenementOuvert {
  std::string_view table;
  std::string_view statut;
  std::string_view champDate;
};

constexpr std::array<EvenementOuvert, 2> EVENEMENTS{{
    {"matchs_tournois_foot", "À disputer", "date_match"},
    {"seances_entrainement_foot", "Programmée", "date_seance"},
}};

constexpr std::array<std::string_view, 3> REPONSES{"present", "absent",
                                                   "incertain"};

constexpr std::int64_t MS_PAR_JOUR = 86'400'000;
// The host does not know the owner's time zone: it refuses only what has
// passed everywhere on Earth (the furthest zone is 14 hours ahead) and
// leaves the exact local day to the principal's store.
constexpr std::int64_t AVANCE_FUSEAU_MAX_MS = 14LL * 3'600'000;

// The pointer leads into the constant table, so it stays valid; null means the table takes no
// answers.
const EvenementOuvert *regleDe(std::string_view table) {
  const auto it =
      std::find_if(EVENEMENTS.begin(), EVENEMENTS.end(),
                   [&](const EvenementOuvert &e) { return e.table == table; });
  return it == EVENEMENTS.end() ? nullptr : &*it;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t joursDepuisEpoque(std::int64_t a, unsigned m, unsigned j) {
  // Years are counted from 1 March so that the leap day comes last: January and February belong to
  // the year before.
  a -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted by 399 to round down to their
  // 400-year era.
  const std::int64_t ere = (a >= 0 ? a : a - 399) / 400;
  const auto annee = static_cast<unsigned>(a - ere * 400);
  // Days since 1 March: (153 * n + 2) / 5 gives 0 for March, 31 for April and 61 for May.
  const unsigned jourAnnee = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + j - 1;
  const unsigned jourEre = annee * 365 + annee / 4 - annee / 100 + jourAnnee;
  // An era has 146097 days, and 719468 days separate 1 March of year 0 from 1970-01-01. For
  // 01/01/1970 the year becomes 1969, era 4, year 369 of the era, day 306: 584388 + 135080 -
  // 719468 = 0.
  return ere * 146097 + static_cast<std::int64_t>(jourEre) - 719468;
}

// "JJ/MM/AAAA" as days since 1970, if it is such a date.
std::optional<std::int64_t> jourDe(const std::string &date) {
  // The length is tested first, so the fixed indexes below stay inside the string.
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') {
    return std::nullopt;
  }
  for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') {
      return std::nullopt;
    }
  }
  const auto chiffres = [&](std::size_t debut, std::size_t n) {
    unsigned v = 0;
    for (std::size_t i = debut; i < debut + n; ++i) {
      v = v * 10 + static_cast<unsigned>(date[i] - '0');
    }
    return v;
  };
  const unsigned j = chiffres(0, 2);
  const unsigned m = chiffres(3, 2);
  if (m < 1 || m > 12 || j < 1 || j > 31) {
    return std::nullopt;
  }
  return joursDepuisEpoque(chiffres(6, 4), m, j);
}

// Counts code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts once.
std::size_t caracteresUtf8(std::string_view texte) {
  return static_cast<std::size_t>(
      std::count_if(texte.begin(), texte.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
      }));
}

// The first non-empty name wins, in the order listed; the result is empty when the account has
// none of them.
std::string nomAffiche(const json &compte) {
  for (const char *cle : {"nom_affiche", "nom_complet", "identifiant"}) {
    if (std::string nom = texteDe(compte, cle); !nom.empty()) {
      return nom;
    }
  }
  return {};
}

} // namespace

IssueRoute routeDisponibilite(EtatServeurLan &etat, std::string_view jeton,
                              const json &corps, std::int64_t maintenantMs) {
  const auto session = verifierSession(etat, jeton, maintenantMs);
  if (!session.ok()) {
    return {http::reponseRefus(session), false};
  }
  const SessionVerifiee &verifiee = session.valeur();
  // The account is the session's: whatever account id the body names is
  // never read.
  const std::string compteId = texteDe(verifiee.compte, "id");
  const std::string opUuid = texteDe(corps, "op_uuid");
  const std::string table = texteDe(corps, "evenement_table");
  const std::string evenementId = texteDe(corps, "evenement_id");
  const std::string reponse = texteDe(corps, "reponse");
  if (compteId.empty() || opUuid.empty() || evenementId.empty()) {
    return {refus(400, "Réponse incomplète (événement/op_uuid)."), false};
  }
  const EvenementOuvert *regle = regleDe(table);
  if (regle == nullptr) {
    return {refus(400, "Seuls les matchs et les séances attendent une "
                       "réponse."),
            false};
  }
  if (std::find(REPONSES.begin(), REPONSES.end(), reponse) == REPONSES.end()) {
    return {refus(400, "Réponse inconnue : choisissez Présent, Absent ou "
                       "Incertain."),
            false};
  }
  // Repaired before it is counted, so the limit applies to the text that is stored.
  const std::string note = reparerUtf8(texteDe(corps, "note"));
  if (caracteresUtf8(note) > NOTE_MAX_CARACTERES) {
    return {
        refus(400, "Note trop longue : " + std::to_string(NOTE_MAX_CARACTERES) +
                       " caractères au plus."),
        false};
  }
  // Comes before the queue and event checks: a phone resending an answer already applied gets
  // success even if the queue is now full or the event has closed. Nothing changes, so no write is
  // asked for.
  if (etat.applied_op_uuids.contient(opUuid)) {
    return {reponseJson(200, json{{"ok", true},
                                  {"idempotent", true},
                                  {"revision", etat.revision}}),
            false};
  }
  if (etat.mutations.size() >= MUTATIONS_EN_ATTENTE_MAX) {
    return {refus(503, "Trop de modifications en attente sur l'appareil "
                       "maître : réessayez dans quelques secondes."),
            false};
  }
  // Points into the tables and is last used by the date check, before the answers table may be
  // inserted.
  const json *evenement = nullptr;
  if (const auto it = etat.tables.find(table);
      it != etat.tables.end() && it->second.is_array()) {
    if (const auto position =
            etat.positionFiche(table, it->second, evenementId)) {
      evenement = &it->second[*position];
    }
  }
  if (evenement == nullptr) {
    return {refus(404, "Événement introuvable sur l'appareil maître : il a "
                       "peut-être été supprimé."),
            false};
  }
  if (texteDe(*evenement, "statut") != regle->statut) {
    return {refus(409, "Cet événement n'attend plus de réponse : le match est "
                       "joué ou la séance n'est plus programmée."),
            false};
  }
  // An event on day 20000 is refused from 14:00 UTC on day 20001, when the shifted clock first
  // reaches 20001. A date that does not parse skips this check.
  if (const auto jour =
          jourDe(texteDe(*evenement, std::string(regle->champDate)));
      jour && *jour < (maintenantMs - AVANCE_FUSEAU_MAX_MS) / MS_PAR_JOUR) {
    return {refus(409, "Cet événement est passé : la réponse n’est plus "
                       "possible."),
            false};
  }

  const std::string tableReponses(TABLE_DISPONIBILITES);
  // One id per event and account, so a second answer replaces the first instead of adding a
  // record.
  const std::string id = table + ":" + evenementId + ":" + compteId;
  // An existing table is left as it is. A table created here is an array, so the refusal below can
  // only concern one that was already there.
  const auto [place, tableCreee] =
      etat.tables.try_emplace(tableReponses, json::array());
  json &liste = place->second;
  if (!liste.is_array()) {
    return {refus(400, "La table des réponses du partage n'est pas une "
                       "liste : réponse refusée."),
            false};
  }
  // Carries what undoing the change needs if the state file cannot be written, including whether
  // this call created the table.
  Annulation annulation{opUuid, tableReponses, id, tableCreee};
  std::uint64_t version = 1;
  json *stockee = nullptr;
  if (const auto position = etat.positionFiche(tableReponses, liste, id)) {
    stockee = &liste[*position];
    annulation.position = *position;
    // A stored version 4 gives 5; a record without a usable version gives 1, like a first answer.
    version =
        entierPositifDans(*stockee, "version_enregistrement").value_or(0) + 1;
  }
  json fiche{{"id", id},
             {"evenement_table", table},
             {"evenement_id", evenementId},
             {"compte_id", compteId},
             {"identifiant", texteDe(verifiee.compte, "identifiant")},
             {"nom_compte", nomAffiche(verifiee.compte)},
             {"reponse", reponse},
             {"note", note},
             {"repondu_le", horodatageIso(maintenantMs)},
             {"op_uuid", opUuid},
             {"version_enregistrement", version}};
  if (stockee != nullptr) {
    // The old record is saved for the undo before it is overwritten; its version was read above,
    // while it was still in place.
    annulation.avant = std::move(*stockee);
    *stockee = fiche;
    etat.oublierTable(tableReponses);
  } else {
    liste.push_back(fiche);
    etat.oublierTable(tableReponses);
  }
  etat.applied_op_uuids.ajouter(opUuid);
  // The limit is never below the queue's size plus the entry pushed below: with 3 changes waiting
  // it is at least 4, however small the usual retention.
  etat.applied_op_uuids.limiter(
      std::max(OPERATIONS_RETENUES, etat.mutations.size() + 1));
  // Takes a copy of the record, which is moved away only into the final response.
  json entree{{"op_uuid", opUuid},
              {"type", "upsert"},
              {"table", tableReponses},
              {"record", fiche},
              {"utilisateur", texteDe(verifiee.compte, "identifiant")},
              {"compte_id", compteId}};
  if (!verifiee.appareil.empty()) {
    entree["appareil"] = verifiee.appareil;
  }
  etat.mutations.push_back(std::move(entree));
  // Raised before the response is built, so the phone receives the revision that includes its
  // answer.
  etat.revision += 1;
  return {reponseJson(200, json{{"ok", true},
                                {"record", std::move(fiche)},
                                {"revision", etat.revision}}),
          true, std::move(annulation)};
}

} // namespace kalvor::lan
