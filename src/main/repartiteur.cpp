/*
 * Looks a command up, checks its arguments, then runs its handler in a posted UI task or on the
 * worker pool. An unknown name or refused arguments are answered without reaching a handler.
 */
#include "main/repartiteur.h"

#include <memory>

namespace kalvor {

namespace {

// Without this conversion, a handler's throw on the pool would be swallowed by the worker's catch
// and rappel would never run.
ReponseCommande executerProtege(const DefinitionCommande &definition,
                                const nlohmann::json &arguments) {
  try {
    return definition.gestionnaire(arguments);
  } catch (const std::exception &e) {
    return ReponseCommande::echec(std::string("Tâche interrompue : ") +
                                  e.what());
  } catch (...) {
    return ReponseCommande::echec("Tâche interrompue : erreur inconnue.");
  }
}

} // namespace

void Repartiteur::appeler(const std::string &nom,
                          const nlohmann::json &arguments,
                          RappelCommande rappel) const {
  const DefinitionCommande *definition = table_.trouver(nom);
  if (definition == nullptr) {
    auto reponse = table_.executer(nom, arguments); // the table's own text
    posterUi_([rappel = std::move(rappel), reponse = std::move(reponse)] {
      rappel(reponse);
    });
    return;
  }
  auto verification = TableCommandes::verifierArguments(*definition, arguments);
  if (!verification.ok()) {
    auto reponse = ReponseCommande::echecDe(verification);
    posterUi_([rappel = std::move(rappel), reponse = std::move(reponse)] {
      rappel(reponse);
    });
    return;
  }
  if (definition->fil == FilExecution::Ui) {
    // Arguments are copied since the task may outlive the caller's reference; definition stays a
    // bare pointer, so the table must outlive queued tasks.
    posterUi_([definition, arguments, rappel = std::move(rappel)] {
      rappel(executerProtege(*definition, arguments));
    });
    return;
  }
  // Capturing a copy keeps the pool task from depending on this object.
  auto posterUi = posterUi_;
  taches_.soumettre(
      [definition, arguments, posterUi, rappel = std::move(rappel)] {
        // Copies of the posted closure share one reply.
        auto reponse = std::make_shared<ReponseCommande>(
            executerProtege(*definition, arguments));
        posterUi([rappel, reponse] { rappel(*reponse); });
      });
}

} // namespace kalvor
