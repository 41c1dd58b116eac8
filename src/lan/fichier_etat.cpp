/*
 * Turns the LAN server's state into saved text and back, and edits its queue of accepted changes
 * in memory. At a start lireEtatFichier must run first: the line number it returns tells
 * lireEcritureAnticipee which write-ahead lines the state already holds. Both readers lay their
 * input over the same EtatServeurLan, replaying queue entries onto its tables and dropping cached
 * views afterwards. From then on the queue stays in acceptance order, oldest first: pulls show its
 * front, while undoing a change searches from its back.
 */
#include "lan/fichier_etat.h"

#include "lan/reprise_etat.h"
#include "lan/texte.h"

#include <algorithm>
#include <unordered_set>

using nlohmann::json;

namespace kalvor::lan {

// Returning 0 for content that is not an object makes the write-ahead reader take its lines from
// number 1 on. Each member is read independently, so a missing or misshapen one does not stop the
// others.
std::uint64_t lireEtatFichier(EtatServeurLan &etat, const json &fichier,
                              std::int64_t maintenantMs, bool restaurerFile) {
  if (!fichier.is_object()) {
    return 0;
  }
  // Stored under "journal", the name files written so far carry.
  const std::uint64_t derniereLigne =
      entierPositifDans(fichier, "journal").value_or(0);
  // An absent member leaves the sessions in memory alone, but one that is present and not an array
  // empties them. A session expiring exactly at `maintenantMs` is dropped.
  if (const auto it = fichier.find("sessions"); it != fichier.end()) {
    std::vector<SessionLan> gardees;
    if (it->is_array()) {
      for (const auto &session : *it) {
        const auto fin = entierPositifDans(session, "expire_le_ms");
        if (session.is_object() && !vraiDans(session, "revoquee") && fin &&
            static_cast<std::int64_t>(*fin) > maintenantMs) {
          gardees.push_back(SessionLan::depuisJson(session));
        }
      }
    }
    etat.sessions = std::move(gardees);
  }
  if (const auto it = fichier.find("applied_op_uuids");
      it != fichier.end() && it->is_array()) {
    etat.applied_op_uuids.remplacer(*it);
  }
  // The revision only rises: with 12 in memory and 9 in the file it stays 12, so a later start of
  // the listener cannot take it back.
  if (const auto r = entierPositifDans(fichier, "revision");
      r && *r > etat.revision) {
    etat.revision = *r;
  }
  // Files written before the queue was kept have no "mutations" member.
  const auto file = fichier.find("mutations");
  if (!restaurerFile || file == fichier.end() || !file->is_array()) {
    return derniereLigne;
  }
  // Replay follows file order, since a later entry may build on an earlier one. The entries' ids
  // are not added to applied_op_uuids here; the list read above has to carry them.
  for (const auto &entree : *file) {
    if (!entree.is_object() || texteDe(entree, "op_uuid").empty()) {
      continue;
    }
    etat.mutations.push_back(entree);
    rejouerEntree(etat.tables, entree);
  }
  etat.oublierTout();
  return derniereLigne;
}

// An empty queue gives a null mutation, which lireEcritureAnticipee reports as damaged, so call
// this only just after an entry was queued. The newline goes on after sealing and is not part of
// the sealed text.
std::string ligneEcritureAnticipee(const EtatServeurLan &etat,
                                   std::uint64_t numero) {
  std::string ligne = "{\"mutation\":";
  ligne += etat.mutations.empty() ? "null" : ecrireJson(etat.mutations.back());
  ligne += ",\"n\":";
  ligne += std::to_string(numero);
  ligne += ",\"revision\":";
  ligne += std::to_string(etat.revision);
  ligne += '}';
  return sceller(ligne, MEMBRE_CONTROLE_LIGNE) + '\n';
}

LectureEcritureAnticipee lireEcritureAnticipee(EtatServeurLan &etat,
                                               std::string_view texte,
                                               std::uint64_t dejaLus,
                                               bool restaurerFile) {
  LectureEcritureAnticipee lecture;
  lecture.dernier = dejaLus;
  auto lignes = lireLignesAnticipees(texte);
  lecture.endommagees = std::move(lignes.endommagees);
  bool rejoue = false;
  for (const auto &[position, ligne] : lignes.lignes) {
    // Dereferenced unchecked: this relies on lireLignesAnticipees handing over only lines whose
    // "n" can be read.
    const std::uint64_t numero = *entierPositifDans(ligne, "n");
    const auto mutation = ligne.find("mutation");
    if (mutation == ligne.end() || !mutation->is_object() ||
        texteDe(*mutation, "op_uuid").empty()) {
      lecture.endommagees.push_back(position);
      continue;
    }
    if (numero <= dejaLus) {
      continue; // already in the state file (an emptying a crash undid)
    }
    // Number, count and revision are taken before the duplicate test, so a repeated change still
    // uses up its line number and numbering resumes above it.
    lecture.dernier = std::max(lecture.dernier, numero);
    ++lecture.reprises;
    if (const auto r = entierPositifDans(ligne, "revision");
        r && *r > etat.revision) {
      etat.revision = *r;
    }
    const std::string op = texteDe(*mutation, "op_uuid");
    if (etat.applied_op_uuids.contient(op)) {
      // A change has one write-ahead line; a second line for it (written again
      // after a failed write was taken back) must not queue it twice.
      continue;
    }
    etat.applied_op_uuids.ajouter(op);
    if (restaurerFile) {
      etat.mutations.push_back(*mutation);
      rejouerEntree(etat.tables, *mutation);
      rejoue = true;
    }
    // The limit grows with the queue, so a queue longer than OPERATIONS_RETENUES does not push out
    // ids of changes still waiting.
    etat.applied_op_uuids.limiter(
        std::max(OPERATIONS_RETENUES, etat.mutations.size()));
  }
  // Places found by the line reader come first and those added above follow; sorting puts them
  // back in file order, for example 5, 2 into 2, 5.
  std::sort(lecture.endommagees.begin(), lecture.endommagees.end());
  if (rejoue) {
    etat.oublierTout();
  }
  return lecture;
}

// `avant` decides the case: with it, a changed row is overwritten or a deleted one put back;
// without it, the row the change created is removed. Undoing newest first matters because
// `position` describes the list as this change found it.
void annulerMutation(EtatServeurLan &etat, const Annulation &a) {
  if (const auto it = etat.tables.find(a.table);
      it != etat.tables.end() && it->second.is_array()) {
    auto &liste = it->second.get_ref<json::array_t &>();
    auto element = std::find_if(liste.begin(), liste.end(), [&](const json &f) {
      return texteDe(f, "id") == a.id;
    });
    if (a.avant) {
      if (element != liste.end()) {
        *element = *a.avant;
      } else {
        // The position is capped at the list's end: 5 in a list of 3 rows appends.
        liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(a.position, liste.size())),
                     *a.avant);
      }
    } else if (element != liste.end()) {
      liste.erase(element);
    }
    if (a.tableCreee && liste.empty()) {
      etat.tables.erase(it);
    }
  }
  etat.oublierTable(a.table);
  auto &marqueurs = etat.tombstones.get_ref<json::array_t &>();
  if (a.marqueurAjoute) {
    // Searching from the end removes only the newest marker for this row and leaves an older one
    // in place.
    for (std::size_t i = marqueurs.size(); i > 0; --i) {
      if (texteDe(marqueurs[i - 1], "table") == a.table &&
          texteDe(marqueurs[i - 1], "id") == a.id) {
        marqueurs.erase(marqueurs.begin() + static_cast<std::ptrdiff_t>(i - 1));
        break;
      }
    }
  }
  for (const auto &m : a.marqueursRetires) {
    marqueurs.push_back(m);
  }
  etat.cacheTombstones.reset();
  // With the id left in, the same change sent again would pass for one already applied.
  etat.applied_op_uuids.retirer(a.op_uuid);
  auto &file = etat.mutations.get_ref<json::array_t &>();
  for (std::size_t i = file.size(); i > 0; --i) {
    if (texteDe(file[i - 1], "op_uuid") == a.op_uuid) {
      file.erase(file.begin() + static_cast<std::ptrdiff_t>(i - 1));
      break;
    }
  }
  // The data is no longer what this revision showed: a phone that read it
  // meanwhile holds it as its validator and must not be told "unchanged".
  etat.revision += 1;
}

std::string contenuEtatFichier(const EtatServeurLan &etat,
                               std::uint64_t derniereLigne) {
  // Written by hand around the large, append-only id list: the members are
  // already in name order.
  std::string sortie = "{\"applied_op_uuids\":";
  sortie += ecrireJson(etat.applied_op_uuids.enJson());
  sortie += ",\"journal\":";
  // A number higher than what `etat` really holds would lose changes, because the next start skips
  // the write-ahead lines up to it.
  sortie += std::to_string(derniereLigne);
  sortie += ",\"mutations\":";
  sortie += ecrireJson(etat.mutations);
  sortie += ",\"revision\":";
  sortie += std::to_string(etat.revision);
  sortie += ",\"sessions\":";
  json sessions = json::array();
  // Expired sessions are written as well; lireEtatFichier filters them out on reading.
  for (const auto &session : etat.sessions) {
    sessions.push_back(session.enJson());
  }
  sortie += ecrireJson(sessions);
  sortie += '}';
  return sceller(sortie, MEMBRE_CONTROLE_ETAT);
}

std::uint64_t numeroMutation(const json &entree) {
  return entierPositifDans(entree, CLE_NUMERO_MUTATION).value_or(0);
}

std::string tirerMutations(EtatServeurLan &etat, std::int64_t maintenantMs,
                           std::size_t combien) {
  json resultat = json::object();
  const auto &file = etat.mutations.get_ref<const json::array_t &>();
  combien = std::min(combien, file.size());
  json montrees = json::array();
  auto &sortie = montrees.get_ref<json::array_t &>();
  sortie.assign(file.begin(),
                file.begin() + static_cast<std::ptrdiff_t>(combien));
  resultat["mutations"] = std::move(montrees);
  // Null says the list has not changed, which keeps it distinct from a list that is now empty.
  resultat["comptes_maj"] = etat.comptesModifies ? etat.comptes : json(nullptr);
  resultat["invitations_maj"] = etat.invitationsModifiees
                                    ? invitationsEnJson(etat.invitations)
                                    : json(nullptr);
  resultat["sessions"] = sessionsActives(etat, maintenantMs);
  resultat["revision"] = etat.revision;
  return ecrireJson(resultat);
}

// Compacts the queue in place, keeping its order. With entries 4, 5, 6, `dernierRemis` 5 and
// numbers 4 and 6 requested, 4 leaves, 5 and 6 stay, and 6 is reported in `ignores`. A number
// given twice counts once, and an entry without a number is never taken out.
IssueAcquittement acquitterMutations(EtatServeurLan &etat,
                                     const std::vector<std::uint64_t> &numeros,
                                     std::uint64_t dernierRemis) {
  IssueAcquittement issue;
  auto &file = etat.mutations.get_ref<json::array_t &>();
  std::unordered_set<std::uint64_t> demandes(numeros.begin(), numeros.end());
  std::unordered_set<std::uint64_t> trouves;
  std::size_t gardees = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const std::uint64_t n = numeroMutation(file[i]);
    if (n != 0 && n <= dernierRemis && demandes.contains(n)) {
      trouves.insert(n);
      continue;
    }
    if (gardees != i) {
      file[gardees] = std::move(file[i]);
    }
    ++gardees;
  }
  issue.retirees = file.size() - gardees;
  // The slots past `gardees` hold removed or moved-from entries, so they must be cut off before
  // anyone reads the queue.
  file.resize(gardees);
  for (const std::uint64_t n : demandes) {
    if (!trouves.contains(n)) {
      issue.ignores.push_back(n);
    }
  }
  std::sort(issue.ignores.begin(), issue.ignores.end());
  return issue;
}

} // namespace kalvor::lan
