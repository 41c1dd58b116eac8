/*
 * Registers the Wi-Fi sharing commands on the command table, all bound to one ServiceLan. A
 * handler reads its arguments from the JSON object, calls the service and wraps the outcome in a
 * ReponseCommande; where the service can fail, its error becomes the refusal. The handlers hold no
 * state but the shared service pointer, and all are registered for the UI thread. The
 * acknowledgement command declares no arguments to the table, so it checks its own with the two
 * helpers before it touches the service.
 */
#include "lan/commandes_lan.h"

#include <cstdint>
#include <optional>
#include <vector>

using nlohmann::json;

namespace kalvor::lan {
namespace {

// The upper bound is written out in this text, while lireNumeros tests NUMERO_MUTATION_MAX, so the
// two have to change together.
constexpr const char *MESSAGE_NUMEROS_INVALIDES =
    "Acquittement invalide : « numeros » doit être une liste d'entiers de 1 "
    "à 9007199254740991.";
constexpr const char *MESSAGE_LISTES_INVALIDES =
    "Acquittement invalide : « comptes » et « invitations » sont des "
    "booléens.";

// The numbers an acknowledgement names: whole numbers the page's doubles
// hold exactly; anything else refuses the whole call, changing nothing.
std::optional<std::vector<std::uint64_t>> lireNumeros(const json &arguments) {
  if (!arguments.is_object()) {
    return std::nullopt;
  }
  const auto it = arguments.find("numeros");
  // An absent list is refused, whereas an empty one passes and yields an empty vector, so a call
  // may carry only the two flags.
  if (it == arguments.end() || !it->is_array()) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numeros;
  numeros.reserve(it->size());
  for (const auto &n : *it) {
    // Parsed JSON keeps non-negative numbers unsigned; values built in C++
    // may be signed.
    std::uint64_t valeur = 0;
    // The unsigned test comes first because is_number_integer() is also true for unsigned values,
    // and reading a very large one as std::int64_t would turn it negative.
    if (n.is_number_unsigned()) {
      valeur = n.get<std::uint64_t>();
    } else if (n.is_number_integer() && n.get<std::int64_t>() > 0) {
      valeur = static_cast<std::uint64_t>(n.get<std::int64_t>());
    }
    // Zero doubles as the mark of a value neither branch accepted: -3, 2.0 and a text "7" all
    // leave valeur at 0 and are refused here, as is a real 0. Duplicates are not filtered.
    if (valeur == 0 || valeur > NUMERO_MUTATION_MAX) {
      return std::nullopt;
    }
    numeros.push_back(valeur);
  }
  return numeros;
}

// An optional boolean member: false when absent, nothing when of another
// type.
std::optional<bool> booleenFacultatif(const json &arguments, const char *cle) {
  const auto it = arguments.find(cle);
  if (it == arguments.end()) {
    return false;
  }
  // An explicit null is present but not boolean, so it is refused rather than read as false.
  return it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
}

} // namespace

// Each lambda holds its own copy of the shared_ptr, so the service lives at least as long as the
// handlers do.
void enregistrerCommandesLan(TableCommandes &table,
                             std::shared_ptr<ServiceLan> service) {
  table.enregistrer("demarrer_serveur_wifi",
                    DefinitionCommande{
                        {{"port", TypeArgument::EntierNonSigne16},
                         {"snapshotJson", TypeArgument::Texte}},
                        FilExecution::Ui,
                        [service](const json &arguments) {
                          // at() throws when a key is missing, and get<std::uint16_t>() narrows
                          // without a range check (70000 would read as 4464). Presence and range
                          // therefore rest on the argument types declared above.
                          auto statut = service->demarrer(
                              arguments.at("port").get<std::uint16_t>(),
                              arguments.at("snapshotJson").get<std::string>());
                          if (!statut.ok()) {
                            return ReponseCommande::echec(statut.erreur());
                          }
                          return ReponseCommande::succes(json(statut.valeur()));
                        }});
  table.enregistrer(
      "arreter_serveur_wifi",
      DefinitionCommande{{}, FilExecution::Ui, [service](const json &) {
                           service->arreter();
                           return ReponseCommande::succes(json(nullptr));
                         }});
  table.enregistrer("etat_serveur_wifi",
                    DefinitionCommande{
                        {}, FilExecution::Ui, [service](const json &) {
                          return ReponseCommande::succes(json(service->etat()));
                        }});
  table.enregistrer(
      "maj_snapshot_wifi",
      DefinitionCommande{{{"snapshotJson", TypeArgument::Texte}},
                         FilExecution::Ui,
                         [service](const json &arguments) {
                           auto r = service->majSnapshot(
                               arguments.at("snapshotJson").get<std::string>());
                           if (!r.ok()) {
                             return ReponseCommande::echec(r.erreur());
                           }
                           return ReponseCommande::succes(json(r.valeur()));
                         }});
  table.enregistrer(
      "maj_snapshot_delta_wifi",
      DefinitionCommande{{{"deltaJson", TypeArgument::Texte}},
                         FilExecution::Ui,
                         [service](const json &arguments) {
                           auto r = service->majSnapshotDelta(
                               arguments.at("deltaJson").get<std::string>());
                           if (!r.ok()) {
                             return ReponseCommande::echec(r.erreur());
                           }
                           return ReponseCommande::succes(json(r.valeur()));
                         }});
  table.enregistrer(
      "tirer_mutations_wifi",
      DefinitionCommande{{}, FilExecution::Ui, [service](const json &) {
                           return ReponseCommande::succes(
                               json(service->tirerMutations()));
                         }});
  table.enregistrer(
      "acquitter_mutations_wifi",
      DefinitionCommande{
          {}, FilExecution::Ui, [service](const json &arguments) {
            // All three members are read before the service is called, so a refusal leaves the
            // queue as it was. When both the numbers and a flag are wrong, the message about the
            // numbers is the one returned.
            const auto numeros = lireNumeros(arguments);
            if (!numeros) {
              return ReponseCommande::echec(MESSAGE_NUMEROS_INVALIDES);
            }
            const auto comptes = booleenFacultatif(arguments, "comptes");
            const auto invitations =
                booleenFacultatif(arguments, "invitations");
            // These tests ask whether each flag could be read, not whether it is true: an absent
            // flag holds false and passes.
            if (!comptes || !invitations) {
              return ReponseCommande::echec(MESSAGE_LISTES_INVALIDES);
            }
            return ReponseCommande::succes(json(
                service->acquitterMutations(*numeros, *comptes, *invitations)));
          }});
  table.enregistrer(
      "maj_calendrier_wifi",
      DefinitionCommande{{{"icsTexte", TypeArgument::Texte}},
                         FilExecution::Ui,
                         [service](const json &arguments) {
                           auto r = service->publierCalendrier(
                               arguments.at("icsTexte").get<std::string>());
                           if (!r.ok()) {
                             return ReponseCommande::echec(r.erreur());
                           }
                           // The page gets an object here, with the service's value under chemin,
                           // where the snapshot commands return the converted value itself.
                           return ReponseCommande::succes(
                               json{{"chemin", r.valeur()}, {"ok", true}});
                         }});
  table.enregistrer(
      "revoquer_session_wifi",
      DefinitionCommande{{{"token", TypeArgument::Texte}},
                         FilExecution::Ui,
                         [service](const json &arguments) {
                           service->revoquerSession(
                               arguments.at("token").get<std::string>());
                           return ReponseCommande::succes(json(nullptr));
                         }});
}

} // namespace kalvor::lan
