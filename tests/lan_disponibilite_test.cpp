// The answer route: any signed-in role answers, only for the account of its
// session, only for an event of the copy that still waits for answers.
#include "lan_outils_test.h"

namespace kalvor::lan::test {
namespace {

// DEBUT_MS is 15/01/2027 08:00 UTC.
json snapshotAvecEvenements() {
  json s = snapshotDeBase();
  // Each match isolates one rule against a clock at 15/01/2027: m-joue shares the future date of
  // m-ouvert, so its status alone can refuse it, while m-passe and m-veille keep the open status
  // and differ only by their date.
  s["tables"]["matchs_tournois_foot"] = json::array(
      {{{"id", "m-ouvert"},
        {"statut", "À disputer"},
        {"date_match", "20/01/2027"}},
       {{"id", "m-joue"}, {"statut", "Victoire"}, {"date_match", "20/01/2027"}},
       {{"id", "m-passe"},
        {"statut", "À disputer"},
        {"date_match", "10/01/2027"}},
       {{"id", "m-veille"},
        {"statut", "À disputer"},
        {"date_match", "14/01/2027"}}});
  s["tables"]["seances_entrainement_foot"] =
      json::array({{{"id", "s1"},
                    {"statut", "Programmée"},
                    {"date_seance", "16/01/2027"}}});
  return s;
}

// Only the starting snapshot differs from the base fixture. This SetUp replaces the base one, so
// the service is started once, and the inherited TearDown still stops it and removes the folder.
class DisponibiliteTest : public ServeurLanTest {
protected:
  void SetUp() override {
    demarrerService(dossierTemporaire(), snapshotAvecEvenements());
  }

  // An empty token makes requete leave out the Authorization header, which is how the 401 case is
  // produced.
  ReponseRecue repondre(const std::string &jeton, const json &corps) {
    return requete(port_, "POST", "/api/wifi/disponibilite", corps.dump(),
                   jeton);
  }
};

// The tests give c-gest, the id of alice, even when lea is signed in, so a service that took the
// account from the body would show up in the c-lect checks.
json demande(const std::string &op, const std::string &table,
             const std::string &id, const std::string &reponse) {
  return json{{"op_uuid", op},
              {"evenement_table", table},
              {"evenement_id", id},
              {"reponse", reponse},
              {"note", "Arrive à 15 h"},
              // Never read: the account is the session's.
              {"compte_id", "c-gest"}};
}

TEST_F(DisponibiliteTest, RefusClairsEtCompteDeLaSession) {
  const std::string lea = connecter("lea");
  struct Cas {
    std::string jeton;
    json corps;
    int code;
    std::string erreur;
  };
  const std::string M = "matchs_tournois_foot";
  // Every accepted or refused row has its own op_uuid, apart from the empty one under test, so no
  // row can be answered as a retry of an earlier one.
  const std::vector<Cas> cas = {
      {"", demande("o1", M, "m-ouvert", "present"), 401, ""},
      {lea, demande("o2", M, "m-inconnu", "present"), 404,
       "Événement introuvable sur l'appareil maître : il a peut-être été "
       "supprimé."},
      {lea, demande("o3", M, "m-joue", "present"), 409,
       "Cet événement n'attend plus de réponse : le match est joué ou la "
       "séance n'est plus programmée."},
      {lea, demande("o4", M, "m-passe", "absent"), 409,
       "Cet événement est passé : la réponse n’est plus possible."},
      {lea, demande("o5", M, "m-ouvert", "peut-etre"), 400,
       "Réponse inconnue : choisissez Présent, Absent ou Incertain."},
      {lea, demande("o6", "joueurs", "j1", "present"), 400,
       "Seuls les matchs et les séances attendent une réponse."},
      {lea, demande("", M, "m-ouvert", "present"), 400,
       "Réponse incomplète (événement/op_uuid)."},
      {lea,
       [&] {
         json d = demande("o7", M, "m-ouvert", "present");
         // One character over the limit of 140 that the expected message states.
         d["note"] = std::string(141, 'x');
         return d;
       }(),
       400, "Note trop longue : 140 caractères au plus."},
      // Yesterday in UTC may still be today for the owner: the store decides.
      {lea, demande("o8", M, "m-veille", "incertain"), 200, ""},
      {lea, demande("o9", "seances_entrainement_foot", "s1", "present"), 200,
       ""},
  };
  for (const auto &c : cas) {
    const auto r = repondre(c.jeton, c.corps);
    EXPECT_EQ(r.code, c.code) << c.corps.dump() << " → " << r.corps;
    // An empty erreur means that the row checks the status code only.
    if (!c.erreur.empty()) {
      EXPECT_EQ(r.enJson().value("erreur", ""), c.erreur);
    }
  }
  const json tirage = tirerEtAcquitter(*service_);
  // Only o8 and o9 were answered 200, so two entries prove that no refused row reached the queue.
  // The assertion also guards the index 1 used below.
  ASSERT_EQ(tirage["mutations"].size(), 2U);
  for (const auto &m : tirage["mutations"]) {
    EXPECT_EQ(m["table"], "disponibilites");
    EXPECT_EQ(m["compte_id"], "c-lect");
    EXPECT_EQ(m["utilisateur"], "lea");
    EXPECT_EQ(m["record"]["compte_id"], "c-lect");
    EXPECT_EQ(m["record"]["nom_compte"], "Nom lea");
  }
  // The record id is table, event and account joined by colons, which gives one record per account
  // and event. Entries come in the order they were accepted, so index 1 is o9.
  EXPECT_EQ(tirage["mutations"][1]["record"]["id"],
            "seances_entrainement_foot:s1:c-lect");
}

TEST_F(DisponibiliteTest, ReponseChangeeGardeLaDerniereEtNePassePasParMutate) {
  const std::string lea = connecter("lea");
  const std::string alice = connecter("alice");
  const std::string M = "matchs_tournois_foot";
  ASSERT_EQ(repondre(lea, demande("a1", M, "m-ouvert", "present")).code, 200);
  // One second passes between the two answers, so they do not carry the same time.
  horloge_ += 1000;
  const auto deuxieme = repondre(lea, demande("a2", M, "m-ouvert", "absent"));
  ASSERT_EQ(deuxieme.code, 200) << deuxieme.corps;
  // The second answer updates the record created by the first, which goes from version 1 to 2,
  // instead of adding another.
  EXPECT_EQ(deuxieme.enJson()["record"]["version_enregistrement"], 2);
  // A retry of the first is recognised and changes nothing.
  EXPECT_EQ(repondre(lea, demande("a1", M, "m-ouvert", "present"))
                .enJson()
                .value("idempotent", false),
            true);
  ASSERT_EQ(repondre(alice, demande("a3", M, "m-ouvert", "incertain")).code,
            200);

  const json snapshot =
      requete(port_, "GET", "/api/wifi/snapshot", "", lea).enJson();
  // Keying the answers by account makes the comparison independent of the order of the rows.
  json parCompte = json::object();
  for (const auto &d : snapshot["tables"]["disponibilites"]) {
    parCompte[d["compte_id"].get<std::string>()] = d["reponse"];
  }
  // The replay of a1 said present, yet lea's answer is still absent: a recognised retry does not
  // bring the older value back.
  EXPECT_EQ(parCompte, (json{{"c-lect", "absent"}, {"c-gest", "incertain"}}));

  // The general route never writes answers, whatever the role.
  json fiche{{"id", M + ":m-ouvert:c-lect"},
             {"compte_id", "c-lect"},
             {"reponse", "present"}};
  json forge{{"op_uuid", "f1"},
             {"type", "upsert"},
             {"table", "disponibilites"},
             {"record", fiche}};
  // The same account gets 200 when it upserts into joueurs, so her role alone does not explain
  // this refusal.
  const auto r = muter(alice, forge);
  EXPECT_EQ(r.code, 403) << r.corps;
}

TEST_F(DisponibiliteTest, ReponseAccepteeSurvitAuRedemarrage) {
  const std::string lea = connecter("lea");
  ASSERT_EQ(repondre(lea, demande("r1", "matchs_tournois_foot", "m-ouvert",
                                  "incertain"))
                .code,
            200);
  // The first service must be gone before another opens the same folder, since both use the state
  // file kept there.
  service_.reset();
  demarrerService(dossier_, snapshotAvecEvenements());
  // Replayed onto the copy the principal pushed again, and still queued.
  const json snapshot =
      requete(port_, "GET", "/api/wifi/snapshot", "", lea).enJson();
  ASSERT_EQ(snapshot["tables"]["disponibilites"].size(), 1U);
  EXPECT_EQ(snapshot["tables"]["disponibilites"][0]["reponse"], "incertain");
  const json tirage = tirerEtAcquitter(*service_);
  ASSERT_EQ(tirage["mutations"].size(), 1U);
  EXPECT_EQ(tirage["mutations"][0]["compte_id"], "c-lect");
}

} // namespace
} // namespace kalvor::lan::test
