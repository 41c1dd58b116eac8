// The queue of the phones' accepted changes and its persistence: the state
// file and its write-ahead file beside it, the group commit that lets many
// accepted changes share one write, the numbers the page acknowledges
// entries by, and the reading back of both files at a start. It works on
// the service's state under the service's mutex; the route code only asks
// for a write and waits for it.
#pragma once

#include "lan/budgets_comptes.h"
#include "lan/etat_serveur_lan.h"
#include "lan/fichier_etat.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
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
  FileMutations(EtatServeurLan &etat, std::mutex &mutexEtat,
                std::optional<std::filesystem::path> dossierDonnees,
                std::function<std::int64_t()> maintenant,
                BudgetsComptes &budgets);
  FileMutations(const FileMutations &) = delete;
  FileMutations &operator=(const FileMutations &) = delete;

  // Mutex held.
  [[nodiscard]] std::optional<std::filesystem::path>
  cheminFichierEtatVerrouille() const;
  // Reads the state file and its write-ahead file back. True when damage
  // was found and what was kept must be written anew.
  bool lireFichiersVerrouille();
  // Marks the state as to be written; an accepted mutation brings what
  // undoes it and goes to the write-ahead file, any other change has the
  // whole state file rewritten. Gives the generation to wait for.
  [[nodiscard]] std::uint64_t
  demanderEcritureVerrouille(std::optional<Annulation> annulation = {});
  [[nodiscard]] std::uint64_t generationDemandeeVerrouille() const {
    return generationDemandee_;
  }

  // Mutex not held.
  // Writes the latest state unless a write that covers `generation` is
  // already done. False when the write that covered `generation` failed:
  // every mutation it held has then been taken back.
  [[nodiscard]] bool ecrire(std::uint64_t generation);
  // Shows the durable entries of the queue; they stay until acknowledged.
  [[nodiscard]] std::string tirer();
  // Takes the acknowledged entries out, durably (see ServiceLan).
  [[nodiscard]] std::string acquitter(const std::vector<std::uint64_t> &numeros,
                                      bool comptes, bool invitations);

  // The write-ahead file beside a state file (`wifi_state.journal`).
  [[nodiscard]] static std::filesystem::path
  cheminEcritureAnticipee(const std::filesystem::path &fichierEtat);

private:
  void noterAvarieVerrouille(const std::filesystem::path &fichier,
                             const std::string &message,
                             const std::filesystem::path &misDeCote);
  bool ecarterDossierVerrouille(const std::filesystem::path &fichier,
                                std::string_view role);
  [[nodiscard]] std::filesystem::path
  copierDeCoteVerrouille(const std::filesystem::path &fichier);
  // Gives every queue entry without a number one (mutex held).
  void numeroterFileVerrouille();

  EtatServeurLan &etat_;  // under mutexEtat_
  std::mutex &mutexEtat_; // the service's
  const std::optional<std::filesystem::path> dossierDonnees_;
  const std::function<std::int64_t()> maintenant_;
  BudgetsComptes &budgets_; // under mutexEtat_

  std::uint64_t generationDemandee_ = 0; // under mutexEtat_
  std::mutex mutexFichier_;
  std::uint64_t generationEcrite_ = 0; // under mutexFichier_
  // Generations whose write failed (first, last); under mutexFichier_.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> generationsPerdues_;
  // Accepted mutations not yet on disk, oldest first, with their
  // generation; they are the newest entries of the queue (under mutexEtat_).
  std::deque<std::pair<std::uint64_t, Annulation>> nonDurables_;
  // The state file was read once: its queue is restored only then.
  bool fichierEtatLu_ = false; // under mutexEtat_
  // Write-ahead lines of accepted mutations not yet written, and the
  // number of the last line made; the next write rewrites the whole state
  // file instead when `compacter_` (a change other than a mutation, a
  // failed write, the first write). Under mutexEtat_.
  std::string lignesEnAttente_;
  std::uint64_t numeroLigne_ = 0;
  bool compacter_ = true;
  std::uint64_t tailleEcritureAnticipee_ = 0; // under mutexFichier_
  // Highest queue number a pull of this process handed out (under
  // mutexEtat_). Not saved: after a restart nothing counts as handed out
  // until the next pull shows it again, so an acknowledgement of before
  // never removes an entry the page may not hold.
  std::uint64_t dernierRemis_ = 0;
  // The changed lists as the last pull handed them out (under mutexEtat_).
  std::optional<nlohmann::json> comptesRemis_;
  std::optional<nlohmann::json> invitationsRemises_;
};

} // namespace kalvor::lan
