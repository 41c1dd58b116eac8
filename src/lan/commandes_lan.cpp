/*
 * Connects named host commands to a ServiceLan: each entry gives the arguments with their types,
 * the thread to run on and a handler that calls the service. The handlers hold nothing but a
 * shared pointer to that one service. Starting the server and the two snapshot updates can fail,
 * and their handlers turn the service's error into a failed answer; the others report success once
 * the call returns.
 */
#include "lan/commandes_lan.h"

using nlohmann::json;

namespace kalvor::lan {

// Each handler copies the shared pointer, so the service lives at least as long as one of them is
// kept. All the entries ask for FilExecution::Ui; moving one to another thread could make calls on
// the same service overlap.
void enregistrerCommandesLan(TableCommandes &table,
                             std::shared_ptr<ServiceLan> service) {
  table.enregistrer("demarrer_serveur_wifi",
                    DefinitionCommande{
                        {{"port", TypeArgument::EntierNonSigne16},
                         {"snapshotJson", TypeArgument::Texte}},
                        FilExecution::Ui,
                        [service](const json &arguments) {
                          // The names and types read here must match the declaration above: at()
                          // throws when a key is missing, and get<std::uint16_t> converts without
                          // checking the range.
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
                           // The call gives back nothing to pass on, so the answer carries a JSON
                           // null.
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
