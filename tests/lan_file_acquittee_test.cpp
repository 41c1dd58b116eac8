// The queue of accepted mutations between the LAN server and the principal:
// a pull only shows it, and an entry leaves only when the principal names
// its number after storing it. Through the real service, its state file and
// the command table.
#include "lan/commandes_lan.h"
#include "lan_outils_test.h"

#include <fstream>
#include <set>

namespace kalvor::lan::test {
namespace {

json upsert(const std::string &op, const std::string &id) {
  return {{"op_uuid", op},
          {"type", "upsert"},
          {"table", "joueurs"},
          {"record", {{"id", id}}}};
}

std::vector<std::string> ops(const json &tirage) {
  std::vector<std::string> liste;
  for (const auto &m : tirage["mutations"]) {
    liste.push_back(m["op_uuid"].get<std::string>());
  }
  return liste;
}

json tirer(ServiceLan &service) {
  return json::parse(service.tirerMutations());
}

json acquitter(ServiceLan &service, const std::vector<std::uint64_t> &n) {
  return json::parse(service.acquitterMutations(n));
}

json fichierEtat(ServiceLan &service) {
  std::ifstream flux(*service.cheminFichierEtat());
  return json::parse(flux);
}

using ListeOps = std::vector<std::string>;

TEST_F(ServeurLanTest, TirerMontreSansRetirerEtLAcquittementRetire) {
  const std::string jeton = connecter("alice");
  for (const char *op : {"a", "b", "c"}) {
    ASSERT_EQ(muter(jeton, upsert(op, std::string("j-") + op)).code, 200);
  }
  const json premier = tirer(*service_);
  ASSERT_EQ(ops(premier), (ListeOps{"a", "b", "c"}));
  const auto numeros = numerosTires(premier);
  // Numbers are distinct and grow in queue order.
  EXPECT_GT(numeros[0], 0U);
  EXPECT_LT(numeros[0], numeros[1]);
  EXPECT_LT(numeros[1], numeros[2]);
  // An answer the page never read: the next pull shows the same entries.
  EXPECT_EQ(tirer(*service_)["mutations"], premier["mutations"]);

  const json issue = acquitter(*service_, {numeros[0], numeros[2]});
  EXPECT_EQ(issue["acquittees"], 2);
  EXPECT_EQ(issue["ignores"], json::array());
  EXPECT_TRUE(issue["durable"].get<bool>());
  EXPECT_EQ(ops(tirer(*service_)), (ListeOps{"b"}));
  // The file was rewritten without them, whole.
  EXPECT_EQ(fichierEtat(*service_)["mutations"].size(), 1U);
  EXPECT_EQ(fichierEtat(*service_)["mutations"][0]["op_uuid"], "b");
}

// Numbers already acknowledged, never given, or given to an entry no pull
// has shown yet change nothing; the answer names them.
TEST_F(ServeurLanTest, AcquittementInconnuOuEnDoubleSansEffet) {
  const std::string jeton = connecter("alice");
  ASSERT_EQ(muter(jeton, upsert("a", "j1")).code, 200);
  ASSERT_EQ(muter(jeton, upsert("b", "j2")).code, 200);
  const auto numeros = numerosTires(tirer(*service_));
  ASSERT_EQ(acquitter(*service_, {numeros[0]})["acquittees"], 1);
  // Accepted after the pull: its number is the next one, not yet shown.
  ASSERT_EQ(muter(jeton, upsert("c", "j3")).code, 200);
  const std::uint64_t pasMontre = numeros[1] + 1;
  const auto fichierAvant = fichierEtat(*service_);
  const json issue =
      acquitter(*service_, {numeros[0], pasMontre, 424242, numeros[0]});
  EXPECT_EQ(issue["acquittees"], 0);
  EXPECT_EQ(issue["ignores"], (json{numeros[0], pasMontre, 424242}));
  EXPECT_EQ(ops(tirer(*service_)), (ListeOps{"b", "c"}));
  EXPECT_EQ(fichierEtat(*service_), fichierAvant);
}

// A pull whose batch never reached the page's inbox before the host
// stopped: the restarted host shows the same entries with the same
// numbers; an acknowledgement sent to it before it showed them again
// removes nothing; once shown and acknowledged they are gone for good.
TEST_F(ServeurLanTest, RedemarrageApresTirageSansAcquittementLesRemontre) {
  const std::string jeton = connecter("alice");
  ASSERT_EQ(muter(jeton, upsert("a", "j1")).code, 200);
  ASSERT_EQ(muter(jeton, upsert("b", "j2")).code, 200);
  const json avant = tirer(*service_);
  service_.reset();

  demarrerService(dossier_);
  const auto issue = acquitter(*service_, numerosTires(avant));
  EXPECT_EQ(issue["acquittees"], 0);
  const json apres = tirer(*service_);
  EXPECT_EQ(apres["mutations"], avant["mutations"]);
  EXPECT_EQ(acquitter(*service_, numerosTires(apres))["acquittees"], 2);
  service_.reset();

  demarrerService(dossier_);
  EXPECT_TRUE(tirer(*service_)["mutations"].empty());
  // New entries never reuse a number handed out before.
  ASSERT_EQ(muter(jeton, upsert("c", "j3")).code, 200);
  const auto nouveaux = numerosTires(tirer(*service_));
  ASSERT_EQ(nouveaux.size(), 1U);
  EXPECT_GT(nouveaux[0], numerosTires(avant)[1]);
}

// A queue saved before entries carried numbers gets numbers at the start,
// in order, after every journal number used, and acknowledges as any other.
TEST_F(ServeurLanTest, FileAncienneSansNumerosNumeroteeAuDemarrage) {
  const auto chemin = *service_->cheminFichierEtat();
  service_.reset();
  std::filesystem::create_directories(chemin.parent_path());
  {
    std::ofstream(chemin)
        << R"({"applied_op_uuids":["v1","v2"],"journal":40,)"
           R"("mutations":[{"op_uuid":"v1","record":{"id":"j1"},)"
           R"("table":"joueurs","type":"upsert","utilisateur":)"
           R"("alice"},{"id":"j1","op_uuid":"v2","table":)"
           R"("joueurs","type":"delete","utilisateur":"alice"}],)"
           R"("revision":9,"sessions":[]})";
  }
  demarrerService(dossier_);
  const json tirage = tirer(*service_);
  EXPECT_EQ(ops(tirage), (ListeOps{"v1", "v2"}));
  EXPECT_EQ(numerosTires(tirage), (std::vector<std::uint64_t>{41, 42}));
  EXPECT_EQ(acquitter(*service_, {41, 42})["acquittees"], 2);
  EXPECT_TRUE(fichierEtat(*service_)["mutations"].empty());
}

// The account and invitation lists a phone changed keep coming with every
// pull, and pushed snapshots keep leaving them alone, until the page says
// it stored them; a list changed again after that pull stays to be taken.
TEST_F(ServeurLanTest, ListesModifieesRemisesJusquALAcquittement) {
  service_.reset();
  json snapshot = snapshotDeBase();
  snapshot["invitations"].push_back({{"code", "654321"},
                                     {"collaborateur_id", "c-neuf"},
                                     {"identifiant", "nina"},
                                     {"statut", "active"},
                                     {"expire_le_ms", DEBUT_MS + 1000}});
  demarrerService(dossier_, snapshot);
  horloge_ = DEBUT_MS + 2000;
  ASSERT_EQ(requete(port_, "POST", "/api/wifi/rejoindre",
                    json{{"code", "654321"}}.dump())
                .code,
            400);
  const json premier = tirer(*service_);
  ASSERT_EQ(premier["invitations_maj"][1]["statut"], "expiree");
  ASSERT_TRUE(service_->majSnapshot(snapshotDeBase().dump()).ok());
  EXPECT_EQ(tirer(*service_)["invitations_maj"], premier["invitations_maj"]);

  // The first access of nina consumes the other invitation meanwhile.
  ASSERT_EQ(
      connexion(port_, json{{"identifiant", "nina"},
                            {"pin_hash_hex", PIN_ALICE},
                            {"mot_de_passe_hash_hex", MDP_ALICE},
                            {"code_invite", "123456"},
                            {"nouveau_sel_hex", "5e15"},
                            {"nouveau_pin_hash_hex", std::string(64, '9')},
                            {"nouveau_mdp_hash_hex", std::string(64, '3')}}
                           .dump())
          .code,
      200);
  (void)service_->acquitterMutations({}, false, true);
  const json second = tirer(*service_);
  EXPECT_EQ(second["invitations_maj"][0]["statut"], "consommee");
  EXPECT_EQ(second["comptes_maj"][3]["pin_hash_hex"], std::string(64, '9'));
  (void)service_->acquitterMutations({}, true, true);
  const json troisieme = tirer(*service_);
  EXPECT_TRUE(troisieme["comptes_maj"].is_null());
  EXPECT_TRUE(troisieme["invitations_maj"].is_null());
}

TEST(CommandesLan, AcquittementRefuseLesNumerosInvalides) {
  TableCommandes table;
  auto service = std::make_shared<ServiceLan>(OptionsServiceLan{});
  enregistrerCommandesLan(table, service);
  const std::string message =
      "Acquittement invalide : « numeros » doit être une liste d'entiers de 1 "
      "à 9007199254740991.";
  for (const char *texte :
       {R"({})", R"({"numeros":3})", R"({"numeros":[1.5]})",
        R"({"numeros":[-1]})", R"({"numeros":[0]})", R"({"numeros":["1"]})",
        R"({"numeros":[1,null]})", R"({"numeros":[9007199254740992]})",
        R"({"numeros":[18446744073709551615]})", R"([])",
        R"({"numeros":[],"comptes":"oui"})",
        R"({"numeros":[],"invitations":1})"}) {
    const auto r =
        table.executer("acquitter_mutations_wifi", json::parse(texte));
    ASSERT_FALSE(r.ok()) << texte;
    EXPECT_EQ(r.erreur(), std::string_view(texte).find("numeros\":[]") ==
                                  std::string_view::npos
                              ? message
                              : "Acquittement invalide : « comptes » et "
                                "« invitations » sont des booléens.")
        << texte;
  }
  for (const char *texte :
       {R"({"numeros":[]})", R"({"numeros":[9007199254740991, 1]})",
        R"({"numeros":[],"comptes":true,"invitations":false})"}) {
    const auto r =
        table.executer("acquitter_mutations_wifi", json::parse(texte));
    ASSERT_TRUE(r.ok()) << texte;
    EXPECT_EQ(json::parse(r.valeur().get<std::string>())["acquittees"], 0);
  }
}

} // namespace
} // namespace kalvor::lan::test
