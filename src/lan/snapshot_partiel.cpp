/*
 * Works out what changed in the shared tables between two revisions, and reads from a header value
 * which revision the other side holds. noter() keeps a bounded history of per-record hashes taken
 * by prendre(); changementsDepuis() compares an older entry with the newest one, but copies record
 * contents from the tables it is given. Those tables must therefore be the ones last passed to
 * noter().
 */
#include "lan/snapshot_partiel.h"

#include "lan/texte.h"

#include <charconv>

using nlohmann::json;

namespace kalvor::lan {

EmpreintesRevisions::Instantane
EmpreintesRevisions::prendre(std::uint64_t revision,
                             const TablesPartagees &tables) {
  Instantane instantane;
  instantane.revision = revision;
  for (const auto &[nom, liste] : tables) {
    Table &table = instantane.tables[nom];
    if (!liste.is_array()) {
      table.parIdentifiant = false;
      continue;
    }
    table.empreintes.reserve(liste.size());
    for (const auto &fiche : liste) {
      const auto id = fiche.is_object() ? fiche.find("id") : fiche.end();
      if (!fiche.is_object() || id == fiche.end() || !id->is_string() ||
          !table.empreintes
               .emplace(id->get<std::string>(),
                        std::hash<std::string>{}(ecrireJson(fiche)))
               .second) {
        // Without one distinct id per record a phone cannot lay changes
        // on its copy by id: this table travels whole.
        table.parIdentifiant = false;
        // Drops the hashes gathered before the faulty record, which would cover only part of the
        // table.
        table.empreintes.clear();
        break;
      }
    }
  }
  return instantane;
}

void EmpreintesRevisions::noter(std::uint64_t revision,
                                const TablesPartagees &tables) {
  // Noting the newest revision again would add a duplicate and push an older, still usable base
  // out of the history.
  if (!instantanes_.empty() && instantanes_.back().revision == revision) {
    return;
  }
  instantanes_.push_back(prendre(revision, tables));
  while (instantanes_.size() > REVISIONS_EMPREINTES_MAX) {
    instantanes_.pop_front();
  }
}

std::optional<std::string>
EmpreintesRevisions::changementsDepuis(std::uint64_t depuis,
                                       const TablesPartagees &tables) const {
  if (instantanes_.empty()) {
    return std::nullopt;
  }
  const Instantane *avant = nullptr;
  for (const auto &i : instantanes_) {
    if (i.revision == depuis) {
      avant = &i;
    }
  }
  const Instantane &maintenant = instantanes_.back();
  // nullopt means no usable base: the revision was never noted, has left the history, or is the
  // newest itself. Two revisions without differences give an empty object instead.
  if (avant == nullptr || avant == &maintenant) {
    return std::nullopt;
  }
  json sortie = json::object();
  static const Table ABSENTE{};
  for (const auto &[nom, table] : maintenant.tables) {
    const auto a = avant->tables.find(nom);
    const Table &ancienne = a == avant->tables.end() ? ABSENTE : a->second;
    const auto courante = tables.find(nom);
    static const json VIDE = json::array();
    const json &liste = courante == tables.end() ? VIDE : courante->second;
    if (!table.parIdentifiant || !ancienne.parIdentifiant) {
      // Hashes missing on either side rule out a comparison, so the whole list goes.
      sortie[nom] = json{{"toutes", liste.is_array() ? liste : json::array()}};
      continue;
    }
    json fiches = json::array();
    for (const auto &fiche : liste) {
      const std::string id = texteDe(fiche, "id");
      const auto vue = ancienne.empreintes.find(id);
      const auto neuve = table.empreintes.find(id);
      // With hashes {a:1, b:2} before and {b:3, c:4} now, b and c go out in full here and a is
      // listed in retirees below.
      if (vue == ancienne.empreintes.end() || neuve == table.empreintes.end() ||
          vue->second != neuve->second) {
        fiches.push_back(fiche);
      }
    }
    json retirees = json::array();
    for (const auto &[id, _] : ancienne.empreintes) {
      if (!table.empreintes.contains(id)) {
        retirees.push_back(id);
      }
    }
    if (!fiches.empty() || !retirees.empty()) {
      sortie[nom] = json{{"fiches", std::move(fiches)},
                         {"retirees", std::move(retirees)}};
    }
  }
  // A table gone since is empty now.
  for (const auto &[nom, _] : avant->tables) {
    if (!maintenant.tables.contains(nom)) {
      sortie[nom] = json{{"toutes", json::array()}};
    }
  }
  return ecrireJson(sortie);
}

std::optional<std::uint64_t> revisionNommee(std::string_view entete,
                                            std::string_view execution) {
  while (!entete.empty()) {
    const std::size_t virgule = entete.find(',');
    std::string_view v = rogner(entete.substr(0, virgule));
    if (v.starts_with("W/")) {
      v.remove_prefix(2);
    }
    // "r<revision>-<run>", the run being this one.
    if (v.size() > 4 && v.front() == '"' && v[1] == 'r' && v.back() == '"') {
      // For `W/"r12-ab"`, 8 characters are left once W/ is gone; this keeps the 5 of `12-ab`, with
      // the dash at index 2.
      v = v.substr(2, v.size() - 3);
      const std::size_t tiret = v.find('-');
      if (tiret != std::string_view::npos && !execution.empty() &&
          v.substr(tiret + 1) == execution) {
        std::uint64_t revision = 0;
        const auto [fin, erreur] =
            std::from_chars(v.data(), v.data() + tiret, revision);
        // The digits must run right up to the dash: `1x-ab` stops early and an overflowing number
        // sets the error. Either way the next entry of the list is tried.
        if (erreur == std::errc() && fin == v.data() + tiret && tiret > 0) {
          return revision;
        }
      }
    }
    if (virgule == std::string_view::npos) {
      break;
    }
    entete.remove_prefix(virgule + 1);
  }
  return std::nullopt;
}

} // namespace kalvor::lan
