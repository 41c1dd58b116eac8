// Routes of the team API that read and change the shared records: the
// server's information, the snapshot read and the mutation push. The join
// and sign-in routes are in api_connexion.cpp.
#include "lan/enveloppe_fiche.h"
#include "lan/etat_serveur_lan.h"
#include "lan/mutation_lan.h"
#include "lan/texte.h"

#include <algorithm>

using nlohmann::json;

namespace kalvor::lan {
namespace {

// Builds the text of the whole "tables" object from two cache levels. Each table keeps its own
// text in cacheTables, so after oublierTable on one of ten tables, one is serialised again and
// nine are reused. The result points to shared constant text: a response that holds it keeps its
// bytes even when the cache is reset meanwhile.
std::shared_ptr<const std::string> tablesSerialisees(EtatServeurLan &etat) {
  if (!etat.cacheToutesTables) {
    std::string sortie = "{";
    bool premier = true;
    for (const auto &[nom, valeur] : etat.tables) {
      auto &cache = etat.cacheTables[nom];
      if (!cache) {
        cache = std::make_shared<const std::string>(ecrireJson(valeur));
      }
      if (!premier) {
        sortie += ',';
      }
      premier = false;
      sortie += ecrireJson(json(nom));
      sortie += ':';
      sortie += *cache;
    }
    sortie += '}';
    etat.cacheToutesTables =
        std::make_shared<const std::string>(std::move(sortie));
  }
  return etat.cacheToutesTables;
}

// Same scheme with a single level: code that changes etat.tombstones must reset cacheTombstones,
// or snapshots go on serving the old list.
std::shared_ptr<const std::string> tombstonesSerialises(EtatServeurLan &etat) {
  if (!etat.cacheTombstones) {
    etat.cacheTombstones =
        std::make_shared<const std::string>(ecrireJson(etat.tombstones));
  }
  return etat.cacheTombstones;
}

// Drops the deletion markers of one record and gives them back.
json retirerMarqueurs(EtatServeurLan &etat, const std::string &table,
                      const std::string &id) {
  // get_ref throws unless tombstones is a JSON array, a rule appliquerMembres keeps by taking only
  // lists. Resetting cacheTombstones is left to the caller.
  auto &liste = etat.tombstones.get_ref<json::array_t &>();
  json retires = json::array();
  std::erase_if(liste, [&](const json &marqueur) {
    if (texteEgal(marqueur, "table", table) && texteEgal(marqueur, "id", id)) {
      retires.push_back(marqueur);
      return true;
    }
    return false;
  });
  return retires;
}

// The applied-id window keeps every id still in the queue, so a retry of a
// change not yet pulled is always recognised, and stays bounded with it.
void retenirOperation(EtatServeurLan &etat, const std::string &opUuid) {
  etat.applied_op_uuids.ajouter(opUuid);
  // This runs before the change joins the queue, hence the + 1: with 300 changes waiting, the
  // window must have room for at least 301 ids, the new one included.
  etat.applied_op_uuids.limiter(
      std::max(OPERATIONS_RETENUES, etat.mutations.size() + 1));
}

IssueRoute supprimer(EtatServeurLan &etat, const DemandeMutation &demande,
                     EntreeFile entree, std::int64_t maintenantMs) {
  const std::string &opUuid = demande.opUuid;
  const std::string &table = demande.table;
  const std::string &id = demande.id;
  if (id.empty()) {
    return {refus(400, "Identifiant à supprimer manquant."), false};
  }
  Annulation annulation{opUuid, table, id};
  if (const auto it = etat.tables.find(table);
      it != etat.tables.end() && it->second.is_array()) {
    auto &liste = it->second.get_ref<json::array_t &>();
    for (std::size_t i = 0; i < liste.size(); ++i) {
      if (texteEgal(liste[i], "id", id)) {
        annulation.avant = liste[i];
        annulation.position = i;
        break;
      }
    }
    std::erase_if(
        liste, [&](const json &fiche) { return texteEgal(fiche, "id", id); });
    etat.oublierTable(table);
  }
  annulation.marqueursRetires = retirerMarqueurs(etat, table, id);
  annulation.marqueurAjoute = true;
  json marqueur{{"table", table},
                {"id", id},
                {"deleted_at", horodatageIso(maintenantMs)},
                {"deleted_by", entree.utilisateur}};
  // Kept so that a re-created record counts on above the deleted one.
  if (annulation.avant) {
    if (const auto v =
            entierPositifDans(*annulation.avant, "version_enregistrement")) {
      marqueur["version_enregistrement"] = *v;
    }
  }
  etat.tombstones.push_back(std::move(marqueur));
  etat.cacheTombstones.reset();
  retenirOperation(etat, opUuid);
  entree.id = id;
  // A deletion stands on the version the phone named, else on the one this
  // copy held: the principal keeps a record changed after it.
  entree.baseVersion = demande.baseVersion;
  if (!entree.baseVersion && annulation.avant) {
    entree.baseVersion =
        entierPositifDans(*annulation.avant, "version_enregistrement");
  }
  etat.mutations.push_back(std::move(entree).enJson());
  etat.revision += 1;
  return {reponseJson(200, json{{"ok", true}, {"revision", etat.revision}}),
          true, std::move(annulation)};
}

IssueRoute inserer(EtatServeurLan &etat, DemandeMutation demande,
                   EntreeFile entree, std::int64_t maintenantMs) {
  const std::string &opUuid = demande.opUuid;
  const std::string &table = demande.table;
  if (!demande.record) {
    return {refus(400, "Enregistrement manquant."), false};
  }
  const json &recue = *demande.record;
  const std::string id = texteDe(recue, "id");
  if (id.empty()) {
    return {refus(400, "Identifiant d'enregistrement manquant."), false};
  }
  if (profondeurJson(recue, PROFONDEUR_FICHE_MAX) > PROFONDEUR_FICHE_MAX) {
    return {refus(400, "Enregistrement trop imbriqué : " +
                           std::to_string(PROFONDEUR_FICHE_MAX) +
                           " niveaux au plus."),
            false};
  }
  if (ecrireJson(recue).size() > TAILLE_MAX_FICHE_OCTETS) {
    return {refus(400, "Enregistrement trop volumineux : " +
                           std::to_string(TAILLE_MAX_FICHE_OCTETS / 1024) +
                           " Kio au plus."),
            false};
  }
  const auto [place, tableCreee] =
      etat.tables.try_emplace(table, json::array());
  json &liste = place->second;
  if (!liste.is_array()) {
    // Only a snapshot that breaks the format can leave a non-list here;
    // refusing keeps the rest of the table map served as it is.
    return {refus(400, "La table « " + table +
                           " » du partage n'est pas une liste : "
                           "modification refusée."),
            false};
  }
  // Beyond 2^53 - 1 a version is no longer exact in the web interface and
  // would let the count run backwards: refused rather than misread.
  const auto horsLimites = [](const json &objet, const char *cle) {
    const auto it = objet.find(cle);
    if (it == objet.end()) {
      return false;
    }
    if (it->is_number_unsigned()) {
      return it->get<std::uint64_t>() > ENTIER_JSON_MAX;
    }
    return it->is_number_float() &&
           it->get<double>() > static_cast<double>(ENTIER_JSON_MAX);
  };
  if (demande.baseVersionHorsLimites ||
      horsLimites(recue, "version_enregistrement")) {
    return {refus(400, "Numéro de version trop grand : 9007199254740991 au "
                       "plus."),
            false};
  }
  const auto base = demande.baseVersion;
  const std::string maintenant = horodatageIso(maintenantMs);
  json *stockee = nullptr;
  Annulation annulation{opUuid, table, id, tableCreee};
  if (const auto position = etat.positionFiche(table, liste, id)) {
    stockee = &liste[*position];
    annulation.position = *position;
  }
  AvantEcriture avant{stockee, std::nullopt, base};
  if (stockee != nullptr) {
    const std::uint64_t actuelle = versionCourante(avant);
    if (base && !demande.force && *base < actuelle) {
      return {
          reponseJson(409, json{{"ok", false},
                                {"conflit", true},
                                {"erreur", "Conflit de version : cette fiche a "
                                           "été modifiée ailleurs."},
                                {"current", *stockee},
                                {"revision", etat.revision}}),
          false};
    }
  } else {
    // A record deleted here counts on above its deletion.
    for (const auto &marqueur : etat.tombstones) {
      if (texteEgal(marqueur, "table", table) &&
          texteEgal(marqueur, "id", id)) {
        avant.versionSupprimee =
            entierPositifDans(marqueur, "version_enregistrement");
      }
    }
  }
  if (versionSuivante(avant) > ENTIER_JSON_MAX) {
    return {refus(400, "Numéro de version trop grand : 9007199254740991 au "
                       "plus."),
            false};
  }
  json fiche = std::move(*demande.record);
  estampillerEnveloppe(fiche, avant, opUuid, maintenant);
  // Examples and training records are the principal's own: a phone can
  // neither make one nor pass a real record off as one. Without the member
  // the principal's store keeps the flag the record has there.
  fiche["est_formation"] = false;
  fiche.erase("est_exemple");
  // The places by id stay right: a replaced record keeps its place, an
  // appended one takes the last.
  auto positions = std::move(etat.positionsParId[table]);
  if (stockee != nullptr) {
    annulation.avant = std::move(*stockee);
    *stockee = fiche;
  } else {
    liste.push_back(fiche);
    positions.try_emplace(id, liste.size() - 1);
  }
  etat.oublierTable(table);
  etat.positionsParId[table] = std::move(positions);
  annulation.marqueursRetires = retirerMarqueurs(etat, table, id);
  if (!annulation.marqueursRetires.empty()) {
    etat.cacheTombstones.reset();
  }
  retenirOperation(etat, opUuid);
  entree.record = fiche;
  // The principal's store judges the write against its own record by the
  // version the phone started from.
  entree.baseVersion = base;
  etat.mutations.push_back(std::move(entree).enJson());
  etat.revision += 1;
  return {reponseJson(200, json{{"ok", true},
                                {"record", std::move(fiche)},
                                {"revision", etat.revision}}),
          true, std::move(annulation)};
}

} // namespace

ReponseHttp routeInfo(const EtatServeurLan &etat) {
  std::string nom = texteDe(etat.structure, "nomOrganisme");
  if (!etat.structure.contains("nomOrganisme") ||
      !etat.structure["nomOrganisme"].is_string()) {
    nom = "Mon Entreprise";
  }
  return reponseJson(200, json{{"mode_principal", true},
                               {"app_nom", etat.app_nom},
                               {"app_version", etat.app_version},
                               {"structure_nom", nom},
                               {"revision", etat.revision}});
}

std::string validateurSnapshot(std::uint64_t revision,
                               std::string_view execution) {
  std::string v = "\"r" + std::to_string(revision);
  if (!execution.empty()) {
    v += '-';
    v += execution;
  }
  v += '"';
  return v;
}

bool validateurNomme(std::string_view entete, std::string_view validateur) {
  while (!entete.empty()) {
    const std::size_t virgule = entete.find(',');
    std::string_view element = rogner(entete.substr(0, virgule));
    // If-None-Match compares weakly: W/"x" names "x".
    if (element.starts_with("W/")) {
      element.remove_prefix(2);
    }
    if (!element.empty() && element == validateur) {
      return true;
    }
    if (virgule == std::string_view::npos) {
      break;
    }
    entete.remove_prefix(virgule + 1);
  }
  return false;
}

IssueRoute routeSnapshot(EtatServeurLan &etat, std::string_view jeton,
                         std::int64_t maintenantMs,
                         std::string_view validateursConnus,
                         std::string_view execution,
                         EmpreintesRevisions *empreintes, bool partielDemande) {
  const auto session = verifierSession(etat, jeton, maintenantMs);
  if (!session.ok()) {
    return {http::reponseRefus(session), false};
  }
  const SessionVerifiee &verifiee = session.valeur();
  // Everything the answer holds (account, identity, tables, markers) moves
  // the revision when it changes, so an unchanged revision is an unchanged
  // answer and a phone that holds it is told so without a body.
  const std::string validateur = validateurSnapshot(etat.revision, execution);
  const std::string entete = "ETag: " + validateur + "\r\n";
  if (validateurNomme(validateursConnus, validateur)) {
    return {ReponseHttp{304, std::string(TYPE_JSON), "", {}, entete}, false};
  }
  if (empreintes != nullptr) {
    empreintes->noter(etat.revision, etat.tables);
    const auto depuis = partielDemande
                            ? revisionNommee(validateursConnus, execution)
                            : std::nullopt;
    const auto changements =
        depuis ? empreintes->changementsDepuis(*depuis, etat.tables)
               : std::nullopt;
    if (changements) {
      ReponseHttp partiel{
          200, std::string(TYPE_JSON), "{\"compte\":", {}, entete};
      partiel.corps += ecrireJson(vuePublique(verifiee.compte));
      partiel.corps += ",\"ok\":true,\"partiel\":true";
      if (!etat.refus_mutations.empty()) {
        partiel.corps += ",\"refus_mutations\":";
        partiel.corps += ecrireJson(etat.refus_mutations);
      }
      partiel.corps += ",\"revision\":" + std::to_string(etat.revision);
      partiel.corps += ",\"revision_base\":" + std::to_string(*depuis);
      partiel.corps += ",\"structure\":" + ecrireJson(etat.structure);
      partiel.corps += ",\"tables\":" + *changements + "}";
      return {std::move(partiel), false};
    }
  }
  // The cached tables and markers travel as shared pieces, never copied
  // per request; the members stay in name order.
  static const auto MARQUEURS =
      std::make_shared<const std::string>(",\"tombstones\":");
  static const auto FIN = std::make_shared<const std::string>("}");
  ReponseHttp reponse{200, std::string(TYPE_JSON), "{\"compte\":", {}, entete};
  reponse.corps += ecrireJson(vuePublique(verifiee.compte));
  reponse.corps += ",\"ok\":true,\"refus_mutations\":";
  reponse.corps += ecrireJson(etat.refus_mutations);
  reponse.corps += ",\"revision\":";
  reponse.corps += std::to_string(etat.revision);
  reponse.corps += ",\"structure\":";
  reponse.corps += ecrireJson(etat.structure);
  reponse.corps += ",\"tables\":";
  reponse.suite = {tablesSerialisees(etat), MARQUEURS,
                   tombstonesSerialises(etat), FIN};
  return {std::move(reponse), false};
}

std::size_t profondeurJson(const json &valeur, std::size_t limite) {
  if (!valeur.is_structured()) {
    return 0;
  }
  if (limite == 0) {
    return 1;
  }
  std::size_t plus = 0;
  for (const auto &enfant : valeur) {
    plus = std::max(plus, profondeurJson(enfant, limite - 1));
    if (plus >= limite) {
      break;
    }
  }
  return plus + 1;
}

DroitsRole droitsRole(std::string_view role) {
  if (role == "proprietaire" || role == "gestionnaire") {
    return {true, true};
  }
  if (role == "operateur") {
    return {true, false};
  }
  return {};
}

namespace {

// Store tables beside the modules: a phone never writes them, whatever a
// page lists.
bool tableReservee(std::string_view table) {
  static constexpr std::string_view RESERVEES[] = {
      "comptes",        "journal",   "parametres", "meta",
      "invitations",    "sessions",  "structure",  "tombstones",
      "disponibilites", "__proto__", "prototype",  "constructor"};
  return std::find(std::begin(RESERVEES), std::end(RESERVEES), table) !=
         std::end(RESERVEES);
}

bool tableDuCatalogue(const EtatServeurLan &etat, const std::string &table) {
  if (tableReservee(table)) {
    return false;
  }
  const auto &liste =
      etat.tablesModules ? *etat.tablesModules : etat.tablesPoussees;
  return std::find(liste.begin(), liste.end(), table) != liste.end();
}

} // namespace

IssueRoute routeMutation(EtatServeurLan &etat, std::string_view jeton,
                         const json &corps, std::int64_t maintenantMs,
                         std::string_view refusCorps) {
  const auto session = verifierSession(etat, jeton, maintenantMs);
  if (!session.ok()) {
    return {http::reponseRefus(session), false};
  }
  const SessionVerifiee &verifiee = session.valeur();
  const DroitsRole droits = droitsRole(texteDe(verifiee.compte, "role"));
  if (!droits.peutEcrire) {
    return {refus(403, "Rôle Lecteur : accès strictement en lecture seule."),
            false};
  }
  if (!refusCorps.empty()) {
    return {refus(400, refusCorps), false};
  }
  DemandeMutation demande = DemandeMutation::depuisJson(corps);
  const std::string &type = demande.type;
  if (type == "delete" && !droits.peutSupprimer) {
    return {refus(403, "Rôle Opérateur : suppression réservée au "
                       "Gestionnaire ou au Propriétaire."),
            false};
  }
  const std::string &table = demande.table;
  const std::string &opUuid = demande.opUuid;
  if (table.empty() || opUuid.empty()) {
    return {refus(400, "Paramètres de mutation incomplets (table/op_uuid)."),
            false};
  }
  if (!tableDuCatalogue(etat, table)) {
    return {refus(403, "La table « " + reparerUtf8(table) +
                           " » n'est pas une table de module partagée : "
                           "modification refusée."),
            false};
  }
  if (etat.applied_op_uuids.contient(opUuid)) {
    return {reponseJson(200, json{{"ok", true},
                                  {"idempotent", true},
                                  {"revision", etat.revision}}),
            false};
  }
  if (etat.mutations.size() >= MUTATIONS_EN_ATTENTE_MAX) {
    return {refus(503, "Trop de modifications en attente sur l'appareil "
                       "maître : réessayez dans quelques secondes."),
            false};
  }
  std::string utilisateur = texteDe(verifiee.compte, "identifiant");
  if (utilisateur.empty()) {
    utilisateur = "collab";
  }
  if (type != "delete" && type != "upsert") {
    return {refus(400, "Type de mutation inconnu."), false};
  }
  EntreeFile entree;
  entree.opUuid = opUuid;
  entree.type = type;
  entree.table = table;
  entree.utilisateur = std::move(utilisateur);
  // The principal names the phone in a conflict it sets aside.
  entree.appareil = verifiee.appareil;
  if (type == "delete") {
    return supprimer(etat, demande, std::move(entree), maintenantMs);
  }
  return inserer(etat, std::move(demande), std::move(entree), maintenantMs);
}

} // namespace kalvor::lan
