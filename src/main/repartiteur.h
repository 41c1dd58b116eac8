// Sends each command call to the thread its definition names: UI-thread
// commands through the one UI dispatch function, update commands to the
// worker pool. Answers always come back through the UI dispatch, so the
// window can hand them to the page from its own thread.
#pragma once

#include "commun/table_commandes.h"
#include "main/pool_travail.h"

#include <functional>
#include <string>

namespace kalvor {

using PosteurUi = std::function<void(std::function<void()>)>;
using RappelCommande = std::function<void(ReponseCommande)>;

class Repartiteur {
public:
  Repartiteur(const TableCommandes &table, PosteurUi posterUi,
              PoolTravail &taches)
      : table_(table), posterUi_(std::move(posterUi)), taches_(taches) {}

  // Never throws; `rappel` runs exactly once, on the UI dispatch.
  void appeler(const std::string &nom, const nlohmann::json &arguments,
               RappelCommande rappel) const;

private:
  const TableCommandes &table_;
  PosteurUi posterUi_;
  PoolTravail &taches_;
};

} // namespace kalvor
