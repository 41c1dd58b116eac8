/*
 * Applies the principal's pushes to the shared state, lays the phones' unpulled changes over them
 * and checks session tokens. A whole push rebuilds the tables and replays the queue onto them; a
 * partial push validates everything first, then rewrites the tables it names. Both pass the other
 * members through one helper and end by raising the revision, which the next partial push must
 * name as its base. A changed table also loses its serialised copies and its id index, or later
 * reads would answer with old data.
 */
#include "lan/etat_serveur_lan.h"

#include "lan/reprise_etat.h"
#include "lan/texte.h"

#include <algorithm>
#include <unordered_set>

using nlohmann::json;

namespace kalvor::lan {

// The index counts occurrences instead of marking presence, so an operation added twice is still
// known after one of its two entries is dropped.
void OperationsAppliquees::ajouter(const std::string &op) {
  ordre_.push_back(op);
  ++index_[op];
}

void OperationsAppliquees::retirer(const std::string &op) {
  // The walk stops at debut_ because earlier entries have already been counted out of the index.
  // Keeping i one past the entry lets the unsigned counter run down without wrapping.
  for (std::size_t i = ordre_.size(); i > debut_; --i) {
    if (ordre_[i - 1] == op) {
      ordre_.erase(ordre_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      auto it = index_.find(op);
      if (it != index_.end() && --it->second == 0) {
        index_.erase(it);
      }
      return;
    }
  }
}

void OperationsAppliquees::limiter(std::size_t maximum) {
  // Trimming only advances debut_ and lowers the counts. With a maximum of 1000 and a trim after
  // each addition, the vector grows to 2000 entries before the 1000 dead ones are erased together.
  while (ordre_.size() - debut_ > maximum) {
    auto it = index_.find(ordre_[debut_]);
    if (it != index_.end() && --it->second == 0) {
      index_.erase(it);
    }
    ++debut_;
  }
  // Compacting only once half the vector is dead keeps trimming O(1) on
  // average.
  if (debut_ > 0 && debut_ * 2 >= ordre_.size()) {
    ordre_.erase(ordre_.begin(),
                 ordre_.begin() + static_cast<std::ptrdiff_t>(debut_));
    debut_ = 0;
  }
}

void OperationsAppliquees::remplacer(const json &liste) {
  ordre_.clear();
  debut_ = 0;
  index_.clear();
  for (const auto &element : liste) {
    if (element.is_string()) {
      ajouter(element.get<std::string>());
    }
  }
}

json OperationsAppliquees::enJson() const {
  json liste = json::array();
  for (std::size_t i = debut_; i < ordre_.size(); ++i) {
    liste.push_back(ordre_[i]);
  }
  return liste;
}

void EtatServeurLan::oublierTable(const std::string &table) {
  cacheTables.erase(table);
  // The cache of all tables goes too, since it holds a copy of this one; the tombstone cache does
  // not depend on any table and stays.
  cacheToutesTables.reset();
  positionsParId.erase(table);
}

void EtatServeurLan::oublierTout() {
  cacheTables.clear();
  cacheToutesTables.reset();
  cacheTombstones.reset();
  positionsParId.clear();
}

std::optional<std::size_t>
EtatServeurLan::positionFiche(const std::string &table, const json &liste,
                              const std::string &id) {
  if (!liste.is_array()) {
    return std::nullopt;
  }
  // The index is built on the first lookup after the table was forgotten, and later lookups reuse
  // it without a scan. Records without a text id are left out, so they can never be found here.
  auto [entree, nouvelle] = positionsParId.try_emplace(table);
  auto &positions = entree->second;
  if (nouvelle) {
    positions.reserve(liste.size());
    for (std::size_t i = 0; i < liste.size(); ++i) {
      const auto it =
          liste[i].is_object() ? liste[i].find("id") : liste[i].end();
      if (it != liste[i].end() && it->is_string()) {
        // The first record with an id wins, as a scan from the start finds it.
        positions.try_emplace(it->get<std::string>(), i);
      }
    }
  }
  const auto trouvee = positions.find(id);
  if (trouvee == positions.end()) {
    return std::nullopt;
  }
  const std::size_t position = trouvee->second;
  // The index may be older than the list, so the record at that place is checked again. A position
  // past the end falls back to the list itself, which is an array and fails the is_object() test
  // without an out-of-range read.
  const auto &fiche = position < liste.size() ? liste[position] : liste;
  if (!fiche.is_object() || !fiche.contains("id") || fiche["id"] != id) {
    // A place that no longer holds the record: built again from the table.
    positionsParId.erase(table);
    // This recurses once at most: the second call builds the index from the list as it stands, so
    // a place it finds does hold the id.
    return positionFiche(table, liste, id);
  }
  return position;
}

ReponseHttp reponseJson(int code, const json &corps) {
  return ReponseHttp{code, std::string(TYPE_JSON), ecrireJson(corps), {}, {}};
}

ReponseHttp refus(int code, std::string_view message) {
  return http::reponseRefus(code, message);
}

namespace {

bool compteActif(const json &compte) { return vraiDans(compte, "actif"); }

} // namespace

namespace {

// The members other than `tables`, each taken when present: shared by the
// whole and the partial push so both leave the same state.
void appliquerMembres(EtatServeurLan &etat, const json &s) {
  const auto texte = [&](const char *cle, std::string &cible) {
    const auto it = s.find(cle);
    if (it != s.end() && it->is_string()) {
      cible = it->get<std::string>();
    }
  };
  texte("app_nom", etat.app_nom);
  texte("app_version", etat.app_version);
  texte("identifiant_paquet", etat.identifiant_paquet);
  if (const auto it = s.find("structure"); it != s.end() && it->is_object()) {
    etat.structure = *it;
  }
  // Once comptesModifies is set, pushed accounts are ignored and sessions are not re-examined, so
  // the accounts held here win over the push.
  if (!etat.comptesModifies) {
    if (const auto it = s.find("comptes"); it != s.end() && it->is_array()) {
      etat.comptes = *it;
    }
    // This runs even when the push carries no accounts. The first account with the session's id
    // decides, and a session whose account is gone from the list ends just like one whose account
    // is inactive.
    for (auto &session : etat.sessions) {
      const std::string &compteId = session.compteId();
      bool garde = false;
      for (const auto &compte : etat.comptes) {
        if (compte.is_object() && compte.contains("id") &&
            compte["id"].is_string() && compte["id"] == compteId) {
          garde = compteActif(compte);
          break;
        }
      }
      // A session that has already ended keeps its first reason, which verifierSession repeats to
      // the phone.
      if (!garde && !session.revoquee()) {
        session.terminer("compte");
      }
    }
  }
  if (!etat.invitationsModifiees) {
    if (const auto it = s.find("invitations");
        it != s.end() && it->is_array()) {
      etat.invitations = invitationsDepuisJson(*it);
    }
  }
  if (const auto it = s.find("tombstones"); it != s.end() && it->is_array()) {
    etat.tombstones = *it;
    etat.cacheTombstones.reset();
  }
  if (const auto it = s.find("refus_mutations");
      it != s.end() && it->is_array()) {
    etat.refus_mutations = *it;
  }
}

// A partial push is compared with revisionPoussee, not with revision, so a rise of the revision
// from another cause does not by itself outdate the principal's base.
void marquerPoussee(EtatServeurLan &etat) {
  etat.revision += 1;
  etat.revisionPoussee = etat.revision;
}

// One table's part of a partial push, checked before anything changes.
struct DeltaTable {
  const json *retirees = nullptr;  // ids removed
  const json *fiches = nullptr;    // records written, in their final order
  const json *positions = nullptr; // index of each in the final table
};

// Returns the reason for a refusal, or nothing when the part is well formed. The output receives
// pointers into the pushed JSON, not copies, so that JSON must outlive it.
std::optional<std::string> lireDeltaTable(const json &valeur,
                                          DeltaTable &sortie) {
  if (!valeur.is_object()) {
    return "table attendue sous forme d'objet";
  }
  // Static because a pointer to it leaves this function: an absent member then reads as an empty
  // list.
  static const json VIDE = json::array();
  const auto membre = [&](const char *cle) -> const json * {
    const auto it = valeur.find(cle);
    return it == valeur.end() ? &VIDE : &*it;
  };
  sortie.retirees = membre("retirees");
  sortie.fiches = membre("fiches");
  sortie.positions = membre("positions");
  if (!sortie.retirees->is_array() || !sortie.fiches->is_array() ||
      !sortie.positions->is_array() ||
      sortie.fiches->size() != sortie.positions->size()) {
    return "retirees, fiches et positions attendus en listes de même taille";
  }
  for (const auto &id : *sortie.retirees) {
    if (!id.is_string()) {
      return "identifiant retiré non textuel";
    }
  }
  std::optional<std::uint64_t> precedente;
  for (std::size_t i = 0; i < sortie.fiches->size(); ++i) {
    const json &fiche = (*sortie.fiches)[i];
    const json &p = (*sortie.positions)[i];
    if (!fiche.is_object() || !fiche.contains("id") ||
        !fiche["id"].is_string()) {
      return "fiche sans identifiant textuel";
    }
    // Positions must rise strictly: 0, 2, 5 passes and 0, 2, 2 does not. appliquerDeltaSnapshot
    // relies on this to place records in one pass and to test only the last position against the
    // table size.
    if (!p.is_number_unsigned() ||
        (precedente && p.get<std::uint64_t>() <= *precedente)) {
      return "positions attendues croissantes";
    }
    precedente = p.get<std::uint64_t>();
  }
  return std::nullopt;
}

} // namespace

void rejouerEntree(std::map<std::string, json, std::less<>> &tables,
                   const json &entree) {
  const std::string type = texteDe(entree, "type");
  const std::string table = texteDe(entree, "table");
  if ((type != "upsert" && type != "delete") || table.empty()) {
    return;
  }
  // The table is created before the record is looked at, so even a delete on an unknown table
  // leaves an empty list behind.
  json &liste = tables.try_emplace(table, json::array()).first->second;
  if (!liste.is_array()) {
    return;
  }
  if (type == "upsert") {
    const auto it = entree.find("record");
    if (it == entree.end() || !it->is_object()) {
      return;
    }
    const std::string id = texteDe(*it, "id");
    for (auto &element : liste) {
      if (texteDe(element, "id") == id) {
        // Replacing in place keeps the table's order; only a record with a new id goes to the end.
        element = *it;
        return;
      }
    }
    liste.push_back(*it);
    return;
  }
  const std::string id = texteDe(entree, "id");
  auto &tableau = liste.get_ref<json::array_t &>();
  // A delete removes every record with the id, whereas an upsert replaces only the first.
  std::erase_if(tableau, [&](const json &element) {
    return texteDe(element, "id") == id;
  });
}

void appliquerSnapshot(EtatServeurLan &etat, const json &snapshot) {
  static const json VIDE = json::object();
  const json &s = snapshot.is_object() ? snapshot : VIDE;
  appliquerMembres(etat, s);
  if (const auto it = s.find("tables"); it != s.end() && it->is_object()) {
    std::map<std::string, json, std::less<>> nouvelles;
    etat.tablesPoussees.clear();
    for (const auto &[nom, valeur] : it->items()) {
      nouvelles.emplace(nom, valeur);
      etat.tablesPoussees.push_back(nom);
    }
    // The queue is replayed in order onto the new map before it takes over, so an accepted change
    // that the principal has not pulled yet survives a push that lacks it.
    for (const auto &entree : etat.mutations) {
      rejouerEntree(nouvelles, entree);
    }
    etat.tables = std::move(nouvelles);
    etat.cacheTables.clear();
    etat.cacheToutesTables.reset();
    etat.positionsParId.clear();
  }
  marquerPoussee(etat);
}

Resultat<Rien> appliquerDeltaSnapshot(EtatServeurLan &etat, const json &delta) {
  const auto invalide = [](std::string raison) {
    return Resultat<Rien>::echec(Genre::EntreeInvalide, std::move(raison));
  };
  const auto conflit = [](std::string raison) {
    return Resultat<Rien>::echec(Genre::Conflit, std::move(raison));
  };
  if (!delta.is_object()) {
    return invalide("objet attendu");
  }
  const auto base = entierPositifDans(delta, "revision_base");
  // If the last push gave revision 8, a delta based on 7 is a conflict and one based on 8 goes on.
  // Before a first push there is nothing to build on, so every delta is refused.
  if (etat.revisionPoussee == 0 || !base || *base != etat.revisionPoussee) {
    return conflit(
        "révision de base " + (base ? std::to_string(*base) : "absente") +
        ", révision du dernier envoi " + std::to_string(etat.revisionPoussee));
  }
  std::map<std::string, DeltaTable, std::less<>> tables;
  if (const auto it = delta.find("tables"); it != delta.end()) {
    if (!it->is_object()) {
      return invalide("tables attendues sous forme d'objet");
    }
    for (const auto &[nom, valeur] : it->items()) {
      if (auto erreur = lireDeltaTable(valeur, tables[nom])) {
        return invalide(nom + " : " + *erreur);
      }
    }
  }
  // A queued change already laid over a table cannot be told apart from
  // the principal's records there: only a whole push rebuilds such a table.
  for (const auto &entree : etat.mutations) {
    if (tables.contains(texteDe(entree, "table"))) {
      return conflit("modifications en attente sur la table " +
                     texteDe(entree, "table"));
    }
  }
  // The final size of each table must hold every position.
  for (const auto &[nom, d] : tables) {
    std::unordered_set<std::string> changees;
    for (const auto &id : *d.retirees) {
      changees.insert(id.get<std::string>());
    }
    for (const auto &fiche : *d.fiches) {
      // An id may appear once across removals and writes. A record that changes or moves is listed
      // only among the writes, which also takes it out of its old place.
      if (!changees.insert(fiche["id"].get<std::string>()).second) {
        return invalide(nom + " : identifiant en double");
      }
    }
    std::size_t restantes = 0;
    if (const auto t = etat.tables.find(nom);
        t != etat.tables.end() && t->second.is_array()) {
      for (const auto &fiche : t->second) {
        restantes += changees.contains(texteDe(fiche, "id")) ? 0 : 1;
      }
    }
    // With a, b, c stored, b removed and d written at 1, restantes is 2 and the final size 3, so
    // positions up to 2 fit. A record placed beyond that would never be reached by the merge below
    // and would be lost.
    if (!d.positions->empty() && d.positions->back().get<std::uint64_t>() >=
                                     restantes + d.fiches->size()) {
      return invalide(nom + " : position hors de la table");
    }
  }

  // Nothing is refused from here on: the old lists are moved out of the state, so an early return
  // would leave tables emptied.
  for (const auto &[nomTable, deltaTable] : tables) {
    // Named again: a lambda below cannot capture a structured binding.
    const std::string &nom = nomTable;
    const DeltaTable &d = deltaTable;
    std::unordered_set<std::string> changees;
    for (const auto &id : *d.retirees) {
      changees.insert(id.get<std::string>());
    }
    for (const auto &fiche : *d.fiches) {
      changees.insert(fiche["id"].get<std::string>());
    }
    json &liste = etat.tables[nom];
    json::array_t anciennes;
    if (liste.is_array()) {
      anciennes = std::move(liste.get_ref<json::array_t &>());
    }
    json::array_t nouvelles;
    nouvelles.reserve(anciennes.size() + d.fiches->size());
    std::size_t suivante = 0;
    const auto placer = [&] {
      // Written records go in as soon as the new list reaches their position, tried before each
      // old record and once more after the last. In the example above, a is kept, d enters at 1, b
      // is skipped and c follows, giving a, d, c.
      while (suivante < d.fiches->size() &&
             (*d.positions)[suivante].get<std::uint64_t>() ==
                 nouvelles.size()) {
        nouvelles.push_back((*d.fiches)[suivante++]);
      }
    };
    for (auto &fiche : anciennes) {
      placer();
      if (!changees.contains(texteDe(fiche, "id"))) {
        nouvelles.push_back(std::move(fiche));
      }
    }
    placer();
    liste = json(std::move(nouvelles));
    etat.oublierTable(nom);
  }
  // Tables the principal does not hold are what the queue alone makes of
  // them, as a whole push would leave them.
  std::map<std::string, json, std::less<>> horsPrincipal;
  // The replay starts from an empty map, so a table outside the last whole push that the queue no
  // longer feeds is missing from it and gets erased below.
  for (const auto &entree : etat.mutations) {
    if (std::find(etat.tablesPoussees.begin(), etat.tablesPoussees.end(),
                  texteDe(entree, "table")) == etat.tablesPoussees.end()) {
      rejouerEntree(horsPrincipal, entree);
    }
  }
  for (auto it = etat.tables.begin(); it != etat.tables.end();) {
    if (std::find(etat.tablesPoussees.begin(), etat.tablesPoussees.end(),
                  it->first) == etat.tablesPoussees.end() &&
        !horsPrincipal.contains(it->first)) {
      // The table is forgotten before the erase because the erase destroys the key that it->first
      // refers to.
      etat.oublierTable(it->first);
      it = etat.tables.erase(it);
    } else {
      ++it;
    }
  }
  for (auto &[nom, valeur] : horsPrincipal) {
    etat.tables[nom] = std::move(valeur);
    etat.oublierTable(nom);
  }
  appliquerMembres(etat, delta);
  marquerPoussee(etat);
  return Resultat<Rien>::succes({});
}

json sessionsActives(const EtatServeurLan &etat, std::int64_t maintenantMs) {
  json liste = json::array();
  for (const auto &session : etat.sessions) {
    if (session.active(maintenantMs)) {
      liste.push_back(session.enJson());
    }
  }
  return liste;
}

std::string statutServeur(const EtatServeurLan &etat, bool actif,
                          std::int64_t maintenantMs) {
  json statut{
      {"actif", actif},
      {"ip", etat.ip},
      {"port", etat.port},
      {"revision", etat.revision},
      {"sessions", sessionsActives(etat, maintenantMs)},
      {"url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port)
                         : std::string()}};
  // The member is left out when there is no damage to report, so readers must accept its absence.
  if (!etat.avaries.empty()) {
    statut["avaries"] = etat.avaries;
  }
  return ecrireJson(statut);
}

bool revoquerJeton(EtatServeurLan &etat, std::string_view jeton) {
  bool trouve = false;
  for (auto &session : etat.sessions) {
    if (empreintesEgales(session.jeton(), jeton)) {
      // The open state is read before revoquer() changes it, so a token whose sessions had all
      // ended gives false. The loop goes on after a match to end every session with that token.
      trouve = trouve || !session.revoquee();
      session.revoquer();
    }
  }
  return trouve;
}

// Works on a copy, so the stored account keeps the three members erased here. All other members
// pass through, so a new one that must stay private has to be added to the list.
json vuePublique(const json &compte) {
  json copie = compte;
  if (copie.is_object()) {
    copie.erase("sel_hex");
    copie.erase("pin_hash_hex");
    copie.erase("mot_de_passe_hash_hex");
  }
  return copie;
}

Resultat<SessionVerifiee> verifierSession(EtatServeurLan &etat,
                                          std::string_view jeton,
                                          std::int64_t maintenantMs) {
  const auto echec = [](std::string_view message) {
    return Resultat<SessionVerifiee>::echec(Genre::Refus, std::string(message));
  };
  if (jeton.empty()) {
    return echec("Jeton de session manquant.");
  }
  SessionLan *session = nullptr;
  // Every token is compared in full so the time taken tells nothing about
  // which one came closest.
  for (auto &candidate : etat.sessions) {
    // The comparison stands to the left of && so that it still runs once a match is found;
    // swapped, the short circuit would skip it.
    if (empreintesEgales(candidate.jeton(), jeton) && session == nullptr) {
      session = &candidate;
    }
  }
  if (session == nullptr) {
    return echec("Session inconnue ou expirée.");
  }
  // A session ended by the server says why every time it is presented, not
  // only the first: a phone's parallel requests all show the real cause.
  static constexpr std::string_view DUREE =
      "Session expirée (durée maximale de 24 heures atteinte).";
  static constexpr std::string_view INACTIVITE =
      "Session expirée après 5 minutes d'inactivité.";
  static constexpr std::string_view COMPTE =
      "Ce compte a été révoqué par le Propriétaire.";
  const auto finir = [&](std::string_view motif, std::string_view message) {
    session->terminer(motif);
    return echec(message);
  };
  if (session->revoquee()) {
    const std::string &motif = session->motifFin();
    if (motif == "duree") {
      return echec(DUREE);
    }
    if (motif == "inactivite") {
      return echec(INACTIVITE);
    }
    if (motif == "compte") {
      return echec(COMPTE);
    }
    return echec("Session révoquée par le Propriétaire.");
  }
  const auto fin = session->expireLeMs();
  // A session without a readable end counts as expired, while one whose end equals the current
  // millisecond still passes.
  if (!fin || static_cast<std::int64_t>(*fin) < maintenantMs) {
    return finir("duree", DUREE);
  }
  const auto activite = session->derniereActiviteMs();
  // Without a recorded activity the idle time is the whole clock value, which puts the session
  // past the limit on an ordinary clock. A clock set back gives a negative span, which counts as
  // no idle time.
  std::int64_t inactif =
      activite ? maintenantMs - static_cast<std::int64_t>(*activite)
               : maintenantMs;
  if (inactif < 0) {
    inactif = 0;
  }
  if (inactif > INACTIVITE_MAX_MS) {
    return finir("inactivite", INACTIVITE);
  }
  const std::string &compteId = session->compteId();
  for (const auto &compte : etat.comptes) {
    if (compte.is_object() && compte.contains("id") &&
        compte["id"].is_string() && compte["id"] == compteId) {
      if (!compteActif(compte)) {
        return finir("compte", COMPTE);
      }
      // Activity is noted only after every check has passed, so a refused request does not prolong
      // the session.
      session->noterActivite(maintenantMs);
      return Resultat<SessionVerifiee>::succes(
          SessionVerifiee{compte, session->libelleAppareil()});
    }
  }
  // The session is left open in this case; ending sessions whose account is gone is done by
  // appliquerMembres at a push.
  return echec("Compte collaborateur introuvable.");
}

} // namespace kalvor::lan
