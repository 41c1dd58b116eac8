// The command table: the only way the page reaches host services. Both
// transports (the desktop window's message handler and the loopback HTTP
// route of browser mode) call `executer`.
#pragma once

#include "resultat.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

enum class TypeArgument { Texte, Booleen, EntierNonSigne16 };

struct ArgumentAttendu {
  std::string cle;
  TypeArgument type;
};

// Where a command runs: on the UI (event-loop) thread, or as an asynchronous
// task on the worker pool (network and child-process work).
enum class FilExecution { Ui, Tache };

// A command answers a JSON value: null, a string (JSON results travel as
// text), or is rejected with one French text.
using ReponseCommande = Resultat<nlohmann::json>;
using GestionnaireCommande =
    std::function<ReponseCommande(const nlohmann::json &arguments)>;

struct DefinitionCommande {
  std::vector<ArgumentAttendu> arguments;
  FilExecution fil = FilExecution::Ui;
  GestionnaireCommande gestionnaire;
};

class TableCommandes {
public:
  void enregistrer(std::string nom, DefinitionCommande definition) {
    commandes_[std::move(nom)] = std::move(definition);
  }

  [[nodiscard]] const DefinitionCommande *trouver(std::string_view nom) const {
    auto it = commandes_.find(std::string(nom));
    return it == commandes_.end() ? nullptr : &it->second;
  }

  // Checks the name and every argument (key present, type right) before the
  // handler runs; a refused call does nothing.
  [[nodiscard]] static Resultat<Rien>
  verifierArguments(const DefinitionCommande &definition,
                    const nlohmann::json &arguments) {
    if (!definition.arguments.empty() && !arguments.is_object()) {
      return Resultat<Rien>::echec(
          Genre::EntreeInvalide,
          "Arguments invalides : un objet JSON est attendu.");
    }
    for (const auto &attendu : definition.arguments) {
      auto it = arguments.find(attendu.cle);
      if (it == arguments.end()) {
        return Resultat<Rien>::echec(
            Genre::EntreeInvalide, "Argument manquant : " + attendu.cle + ".");
      }
      bool bonType = false;
      switch (attendu.type) {
      case TypeArgument::Texte:
        bonType = it->is_string();
        break;
      case TypeArgument::Booleen:
        bonType = it->is_boolean();
        break;
      case TypeArgument::EntierNonSigne16:
        // Parsed JSON keeps non-negative numbers unsigned, but values built
        // in C++ may be signed: the range decides, not the storage.
        bonType = it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
                  it->get<std::int64_t>() <= 65535;
        break;
      }
      if (!bonType) {
        return Resultat<Rien>::echec(
            Genre::EntreeInvalide,
            "Argument de type invalide : " + attendu.cle + ".");
      }
    }
    return Resultat<Rien>::succes({});
  }

  // Runs a command on the calling thread. Never throws.
  [[nodiscard]] ReponseCommande
  executer(std::string_view nom, const nlohmann::json &arguments) const {
    const DefinitionCommande *definition = trouver(nom);
    if (definition == nullptr) {
      return ReponseCommande::echec(
          Genre::Introuvable, "Commande inconnue : " + std::string(nom) + ".");
    }
    auto verification = verifierArguments(*definition, arguments);
    if (!verification.ok()) {
      return ReponseCommande::echecDe(verification);
    }
    try {
      return definition->gestionnaire(arguments);
    } catch (const std::exception &e) {
      return ReponseCommande::echec(std::string("Tâche interrompue : ") +
                                    e.what());
    }
  }

private:
  std::map<std::string, DefinitionCommande, std::less<>> commandes_;
};

} // namespace kalvor
