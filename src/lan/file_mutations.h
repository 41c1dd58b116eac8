// The queue of the phones' accepted changes and its persistence: the state
// file and its write-ahead file beside it, the group commit that lets many
// accepted changes share one write, the numbers the page acknowledges
// entries by, and the reading back of both files at a start. It works on
// the service's state under the service's mutex; the route code only asks
// for a write and waits for it.
#pragma once

#include "commun/verrous.h"
#include "lan/budgets_comptes.h"
#include "lan/etat_serveur_lan.h"
#include "lan/fichier_etat.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvor::lan {

class FileMutations {
public:
  // `etat` and `mutexEtat` are the service's; `dossierDonnees` the
  // application-data folder (no files when absent); `maintenant` its clock.
  FileMutations(EtatServeurLan &etat, Mutex &mutexEtat,
                std::optional<std::filesystem::path> dossierDonnees,
                std::function<std::int64_t()> maintenant,
                BudgetsComptes &budgets);
  FileMutations(const FileMutations &) = delete;
  FileMutations &operator=(const FileMutations &) = delete;

  // Called with the service's mutex held, which is `mutexEtat_`: tells the
  // analysis so, as it cannot see through the reference. Does nothing.
  void mutexTenu() const ASSERT_CAPABILITY(mutexEtat_) {}

  [[nodiscard]] std::optional<std::filesystem::path>
  cheminFichierEtatVerrouille() const REQUIRES(mutexEtat_);
  // Reads the state file and its write-ahead file back. True when damage
  // was found and what was kept must be written anew.
  bool lireFichiersVerrouille() REQUIRES(mutexEtat_);
  // Marks the state as to be written; an accepted mutation brings what
  // undoes it and goes to the write-ahead file, any other change has the
  // whole state file rewritten. Gives the generation to wait for.
  [[nodiscard]] std::uint64_t
  demanderEcritureVerrouille(std::optional<Annulation> annulation = {})
      REQUIRES(mutexEtat_);
  [[nodiscard]] std::uint64_t generationDemandeeVerrouille() const
      REQUIRES(mutexEtat_) {
    return generationDemandee_;
  }

  // These three take the service's mutex themselves: never call them with
  // it held.
  // Writes the latest state unless a write that covers `generation` is
  // already done. False when the write that covered `generation` failed:
  // every mutation it held has then been taken back.
  [[nodiscard]] bool ecrire(std::uint64_t generation) EXCLUDES(mutexFichier_);
  // Shows the durable entries of the queue; they stay until acknowledged.
  [[nodiscard]] std::string tirer() EXCLUDES(mutexFichier_);
  // Takes the acknowledged entries out, durably (see ServiceLan).
  [[nodiscard]] std::string acquitter(const std::vector<std::uint64_t> &numeros,
                                      bool comptes, bool invitations)
      EXCLUDES(mutexFichier_);

  // The write-ahead file beside a state file (`wifi_state.journal`).
  [[nodiscard]] static std::filesystem::path
  cheminEcritureAnticipee(const std::filesystem::path &fichierEtat);

private:
  void noterAvarieVerrouille(const std::filesystem::path &fichier,
                             const std::string &message,
                             const std::filesystem::path &misDeCote)
      REQUIRES(mutexEtat_);
  bool ecarterDossierVerrouille(const std::filesystem::path &fichier,
                                std::string_view role) REQUIRES(mutexEtat_);
  [[nodiscard]] std::filesystem::path
  copierDeCoteVerrouille(const std::filesystem::path &fichier)
      REQUIRES(mutexEtat_);
  // Gives every queue entry without a number one.
  void numeroterFileVerrouille() REQUIRES(mutexEtat_);

  Mutex &mutexEtat_; // the service's
  EtatServeurLan &etat_ GUARDED_BY(mutexEtat_);
  const std::optional<std::filesystem::path> dossierDonnees_;
  const std::function<std::int64_t()> maintenant_;
  BudgetsComptes &budgets_ GUARDED_BY(mutexEtat_);

  std::uint64_t generationDemandee_ GUARDED_BY(mutexEtat_) = 0;
  Mutex mutexFichier_;
  std::uint64_t generationEcrite_ GUARDED_BY(mutexFichier_) = 0;
  // Generations whose write failed (first, last).
  std::vector<std::pair<std::uint64_t, std::uint64_t>>
      generationsPerdues_ GUARDED_BY(mutexFichier_);
  // Accepted mutations not yet on disk, oldest first, with their
  // generation; they are the newest entries of the queue.
  std::deque<std::pair<std::uint64_t, Annulation>>
      nonDurables_ GUARDED_BY(mutexEtat_);
  // The state file was read once: its queue is restored only then.
  bool fichierEtatLu_ GUARDED_BY(mutexEtat_) = false;
  // Write-ahead lines of accepted mutations not yet written, and the
  // number of the last line made; the next write rewrites the whole state
  // file instead when `compacter_` (a change other than a mutation, a
  // failed write, the first write).
  std::string lignesEnAttente_ GUARDED_BY(mutexEtat_);
  std::uint64_t numeroLigne_ GUARDED_BY(mutexEtat_) = 0;
  bool compacter_ GUARDED_BY(mutexEtat_) = true;
  std::uint64_t tailleEcritureAnticipee_ GUARDED_BY(mutexFichier_) = 0;
  // Highest queue number a pull of this process handed out. Not saved:
  // after a restart nothing counts as handed out until the next pull shows
  // it again, so an acknowledgement of before never removes an entry the
  // page may not hold.
  std::uint64_t dernierRemis_ GUARDED_BY(mutexEtat_) = 0;
  // The changed lists as the last pull handed them out.
  std::optional<nlohmann::json> comptesRemis_ GUARDED_BY(mutexEtat_);
  std::optional<nlohmann::json> invitationsRemises_ GUARDED_BY(mutexEtat_);
};

} // namespace kalvor::lan
