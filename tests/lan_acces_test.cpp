// The team API under attack from the Wi-Fi: guessing invitation codes and
// PINs, replaying an overheard sign-in, another site's page reaching the
// server through a rebound name, and records made to break what the host
// writes. Every request goes through the real server on loopback; the
// addresses 127.x.y.z play distinct devices.
#include "lan_outils_test.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace kalvor::lan::test {
namespace {

// One request from `source` to `destination:port`, naming `hote` in Host
// (the dialled address when empty).
ReponseRecue requeteDepuis(const std::string &source,
                           const std::string &destination, std::uint16_t port,
                           const std::string &methode, const std::string &cible,
                           const std::string &corps = "",
                           std::optional<std::string> hote = std::nullopt) {
  auto connexion = plateforme::connecterDepuis(source, destination, port);
  if (!connexion.ok()) {
    ADD_FAILURE() << connexion.erreur();
    return {};
  }
  (void)plateforme::configurerConnexion(connexion.valeur(), 10000, 10000);
  std::string brut = methode + " " + cible + " HTTP/1.1\r\n";
  const std::string nom =
      hote.value_or(destination + ":" + std::to_string(port));
  if (!nom.empty()) {
    brut += "Host: " + nom + "\r\n";
  }
  brut += "Connection: close\r\nContent-Type: application/json\r\n"
          "Content-Length: " +
          std::to_string(corps.size()) + "\r\n\r\n" + corps;
  if (!plateforme::ecrireTout(connexion.valeur(), brut)) {
    return {};
  }
  std::string recu;
  std::array<char, 4096> bloc{};
  for (long n = 0; (n = plateforme::lire(connexion.valeur(), bloc)) > 0;) {
    recu.append(bloc.data(), static_cast<std::size_t>(n));
  }
  return decouper(recu);
}

ReponseRecue depuis(const std::string &source, std::uint16_t port,
                    const std::string &cible, const json &corps) {
  return requeteDepuis(source, "127.0.0.1", port, "POST", cible, corps.dump());
}

// A sign-in from `source` with the stored hashes of alice's test account,
// or `pin` in their place.
ReponseRecue connexionDepuis(const std::string &source, std::uint16_t port,
                             const std::string &identifiant,
                             const std::string &pin) {
  const auto defi =
      depuis(source, port, "/api/wifi/defi", {{"identifiant", identifiant}});
  const std::string nonce =
      defi.code == 200 ? defi.enJson()["nonce"].get<std::string>() : "";
  return depuis(source, port, "/api/wifi/login",
                corpsAvecDefi({{"identifiant", identifiant},
                               {"pin_hash_hex", pin},
                               {"mot_de_passe_hash_hex", MDP_ALICE}},
                              nonce));
}

std::string imbrique(std::size_t niveaux) {
  return std::string(niveaux, '[') + std::string(niveaux, ']');
}

TEST_F(ServeurLanTest, RepondSeulementPourSesNomsDHote) {
  const std::string p = std::to_string(port_);
  struct Cas {
    std::string destination;
    std::optional<std::string> hote;
    int code;
  };
  const std::vector<Cas> cas = {
      {"127.0.0.1", "127.0.0.1:" + p, 200},
      {"127.0.0.1", "localhost:" + p, 200},
      {"127.0.0.1", "LocalHost:" + p, 200},
      // Dialled on another of the machine's addresses: that one is named.
      {"127.0.0.2", "127.0.0.2:" + p, 200},
      {"127.0.0.2", "127.0.0.1:" + p, 200},
      {"127.0.0.2", "127.0.0.3:" + p, 421},
      {"127.0.0.1", "evil.example:" + p, 421},
      {"127.0.0.1", "evil.example", 421},
      {"127.0.0.1", "127.0.0.1", 421},
      {"127.0.0.1", "127.0.0.1:1", 421},
      {"127.0.0.1", "10.77.0.1:" + p, 421},
      {"127.0.0.1", "", 421},
  };
  for (const auto &c : cas) {
    for (const char *cible :
         {"/api/wifi/info", "/api/wifi/salt?identifiant=alice", "/"}) {
      const auto r = requeteDepuis("127.0.0.1", c.destination, port_, "GET",
                                   cible, "", c.hote);
      EXPECT_EQ(r.code, c.code)
          << c.destination << " " << c.hote.value_or("") << " " << cible;
      if (c.code == 421) {
        EXPECT_EQ(r.ligneStatut, "HTTP/1.1 421 Misdirected Request");
        EXPECT_EQ(r.corps.find("sel_hex"), std::string::npos);
        EXPECT_EQ(r.corps.find("FC Quartier"), std::string::npos);
      }
    }
  }
}

TEST_F(ServeurLanTest, DevinerUnCodeDInvitationEstBorne) {
  // The server's clock stands still: whatever the guessing rate, only the
  // budgets' first tries are looked at.
  const auto rafale = [&](const std::function<std::string(int)> &source) {
    std::mutex verrou;
    std::map<int, int> codes;
    std::vector<std::thread> fils;
    const auto fin =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int f = 0; f < 16; ++f) {
      fils.emplace_back([&, f] {
        for (int i = 0; std::chrono::steady_clock::now() < fin; ++i) {
          const std::string code = std::to_string(200000 + f * 10000 + i);
          const auto r =
              depuis(source(f), port_, "/api/wifi/rejoindre", {{"code", code}});
          std::lock_guard v(verrou);
          codes[r.code] += 1;
          if (r.code == 429) {
            EXPECT_NE(r.enJson()["erreur"].get<std::string>().find(
                          "Trop de codes d'invitation erronés sur l'appareil "
                          "maître : réessayez dans "),
                      std::string::npos);
          }
        }
      });
    }
    for (auto &t : fils) {
      t.join();
    }
    return codes;
  };
  // 16 connections from one device: its own budget.
  auto seul = rafale([](int) { return std::string("127.0.0.9"); });
  EXPECT_EQ(seul[404], CODES_FAUX_ADRESSE_RAFALE);
  EXPECT_GT(seul[429], 100);
  // 16 devices: the server's budget holds them all.
  auto plusieurs =
      rafale([](int f) { return "127.0.1." + std::to_string(f + 1); });
  EXPECT_EQ(seul[404] + plusieurs[404], CODES_FAUX_SERVEUR_RAFALE);
  EXPECT_EQ(plusieurs.size(), 2U);

  // Past the budget even the right code is not looked at, or a guesser
  // would learn from the answer; nothing about the account comes back.
  const auto pendant =
      depuis("127.0.0.50", port_, "/api/wifi/rejoindre", {{"code", "123456"}});
  EXPECT_EQ(pendant.code, 429);
  EXPECT_FALSE(pendant.enJson().contains("identifiant"));
  EXPECT_FALSE(pendant.enJson().contains("sel_hex"));
  // A minute on, the owner's right code works from the owner's phone.
  horloge_ += 60000;
  const auto apres =
      depuis("127.0.0.50", port_, "/api/wifi/rejoindre", {{"code", "123456"}});
  ASSERT_EQ(apres.code, 200) << apres.corps;
  EXPECT_EQ(apres.enJson()["identifiant"], "nina");
}

TEST_F(ServeurLanTest, UnCodeMeurtApresTropDEssaisFaux) {
  // Slow guesses from ever new addresses, each within every budget, all in
  // the invitation's 15 minutes (the server's budget gives one every 2 s).
  for (int i = 0; i < CODES_FAUX_PAR_INVITATION_MAX; ++i) {
    horloge_ += 2000;
    RequeteHttp r;
    r.methode = "POST";
    r.chemin = "/api/wifi/rejoindre";
    r.corps = json{{"code", std::to_string(500000 + i)}}.dump();
    r.adresseClient =
        "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    ASSERT_EQ(service_->traiter(r).code, 404) << i;
  }
  horloge_ += 2000;
  ASSERT_LT(horloge_.load(), DEBUT_MS + 900000);
  const auto morte = requete(port_, "POST", "/api/wifi/rejoindre",
                             json{{"code", "123456"}}.dump());
  EXPECT_EQ(morte.code, 400);
  EXPECT_EQ(morte.enJson()["erreur"],
            "Cette invitation a été bloquée après trop de codes erronés. "
            "Demandez-en une nouvelle au propriétaire.");
  // The principal learns it with its next pull.
  const auto tirage = json::parse(service_->tirerMutations());
  EXPECT_EQ(tirage["invitations_maj"][0]["statut"], "bloquee");
}

TEST_F(ServeurLanTest, UneConnexionCaptureeNeSeRejouePas) {
  const auto defi = requete(port_, "POST", "/api/wifi/defi",
                            json{{"identifiant", "alice"}}.dump());
  ASSERT_EQ(defi.code, 200) << defi.corps;
  const std::string nonce = defi.enJson()["nonce"];
  EXPECT_EQ(nonce.size(), 64U);
  const json capture = corpsAvecDefi({{"identifiant", "alice"},
                                      {"pin_hash_hex", PIN_ALICE},
                                      {"mot_de_passe_hash_hex", MDP_ALICE}},
                                     nonce);
  // What an eavesdropper sees holds no hash.
  EXPECT_EQ(capture.dump().find(PIN_ALICE), std::string::npos);
  EXPECT_EQ(capture.dump().find(MDP_ALICE), std::string::npos);
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/login", capture.dump()).code,
            200);
  const auto rejouee =
      requete(port_, "POST", "/api/wifi/login", capture.dump());
  EXPECT_EQ(rejouee.code, 401);
  EXPECT_EQ(rejouee.enJson()["erreur"],
            "Défi de connexion expiré ou déjà utilisé : réessayez.");
  EXPECT_FALSE(rejouee.enJson().contains("token"));

  // A challenge is for one account, and for a minute.
  const std::string pourAlice = requete(port_, "POST", "/api/wifi/defi",
                                        json{{"identifiant", "alice"}}.dump())
                                    .enJson()["nonce"];
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/login",
                    corpsAvecDefi({{"identifiant", "oscar"},
                                   {"pin_hash_hex", PIN_ALICE},
                                   {"mot_de_passe_hash_hex", MDP_ALICE}},
                                  pourAlice)
                        .dump())
                .code,
            401);
  const std::string vieux = requete(port_, "POST", "/api/wifi/defi",
                                    json{{"identifiant", "alice"}}.dump())
                                .enJson()["nonce"];
  horloge_ += DUREE_DEFI_MS;
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/login",
                    corpsAvecDefi({{"identifiant", "alice"},
                                   {"pin_hash_hex", PIN_ALICE},
                                   {"mot_de_passe_hash_hex", MDP_ALICE}},
                                  vieux)
                        .dump())
                .code,
            401);

  // A page from before the challenge sends the hash: told to reload.
  const auto ancienne = requete(port_, "POST", "/api/wifi/login",
                                json{{"identifiant", "alice"},
                                     {"pin_hash_hex", PIN_ALICE},
                                     {"mot_de_passe_hash_hex", MDP_ALICE}}
                                    .dump());
  EXPECT_EQ(ancienne.code, 400);
  EXPECT_EQ(ancienne.enJson()["erreur"],
            "Cette page de connexion est périmée : rechargez la page, puis "
            "connectez-vous à nouveau.");
}

TEST_F(ServeurLanTest, LesEssaisDUnAutreAppareilNeRetardentPasLeBonPin) {
  // Another device hammers alice's account until it is held back...
  int retenus = 0;
  for (int i = 0; i < 12; ++i) {
    const auto r = connexionDepuis("127.0.0.66", port_, "alice", PIN_AUTRE);
    retenus += r.code == 429 ? 1 : 0;
  }
  EXPECT_GT(retenus, 0);
  // ...and alice's own phone signs in at once with her right PIN.
  const auto alice = connexionDepuis("127.0.0.5", port_, "alice", PIN_ALICE);
  EXPECT_EQ(alice.code, 200) << alice.corps;
  EXPECT_EQ(connexionDepuis("127.0.0.66", port_, "alice", PIN_ALICE).code, 429);
}

TEST_F(ServeurLanTest, UnEnregistrementTropImbriqueEstRefuseALEntree) {
  const std::string jeton = connecter("alice");
  const auto profond = [&](std::size_t niveaux, const std::string &op) {
    return requete(
        port_, "POST", "/api/wifi/mutate",
        R"({"op_uuid":")" + op +
            R"(","type":"upsert","table":"joueurs","record":{"id":"p","x":)" +
            imbrique(niveaux) + "}}",
        jeton);
  };
  for (const std::size_t niveaux : {PROFONDEUR_FICHE_MAX, std::size_t{253}}) {
    const auto r = profond(niveaux, "p" + std::to_string(niveaux));
    EXPECT_EQ(r.code, 400) << niveaux;
    EXPECT_EQ(r.enJson()["erreur"], "Enregistrement trop imbriqué : 32 "
                                    "niveaux au plus.");
  }
  EXPECT_EQ(profond(PROFONDEUR_FICHE_MAX - 2, "ok").code, 200);
  // Taken and acknowledged by the page: the pushes below stand alone.
  const auto tirage = tirerEtAcquitter(*service_);
  ASSERT_EQ(tirage["mutations"].size(), 1U);
  EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "ok");
  // Too large is refused the same way.
  const auto gros = muter(
      jeton,
      {{"op_uuid", "g"},
       {"type", "upsert"},
       {"table", "joueurs"},
       {"record",
        {{"id", "g"}, {"notes", std::string(TAILLE_MAX_FICHE_OCTETS, 'n')}}}});
  EXPECT_EQ(gros.code, 400);
  EXPECT_EQ(gros.enJson()["erreur"], "Enregistrement trop volumineux : 512 "
                                     "Kio au plus.");

  // A record an older version let in comes back in the principal's push:
  // the push goes through without it, and so do the ones after it.
  auto snapshot = snapshotDeBase();
  std::string texte = snapshot.dump();
  const std::string marque = R"("tables":{"joueurs":[)";
  texte.insert(texte.find(marque) + marque.size(),
               R"({"id":"vieux","x":)" + imbrique(253) + "},");
  ASSERT_TRUE(service_->majSnapshot(texte).ok());
  ASSERT_TRUE(service_->majSnapshot(snapshotDeBase().dump()).ok());
  ASSERT_TRUE(service_->majSnapshot(texte).ok());
  const auto lu = requete(port_, "GET", "/api/wifi/snapshot", "", jeton);
  ASSERT_EQ(lu.code, 200);
  ASSERT_EQ(lu.enJson()["tables"]["joueurs"].size(), 1U);
  EXPECT_EQ(lu.enJson()["tables"]["joueurs"][0]["id"], "j1");
  EXPECT_EQ(muter(jeton, {{"op_uuid", "apres"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", {{"id", "j9"}}}})
                .code,
            200);
  // What the host wrote reads back whole at the next start.
  service_.reset();
  demarrerService(dossier_, snapshotDeBase());
  const std::string encore = connecter("alice");
  EXPECT_EQ(muter(encore, {{"op_uuid", "apres"},
                           {"type", "upsert"},
                           {"table", "joueurs"},
                           {"record", {{"id", "j9"}}}})
                .enJson()
                .value("idempotent", false),
            true);
}

TEST_F(ServeurLanTest, LesRefusDisentLeurVraieCause) {
  const std::string jeton = connecter("alice");
  // Tables beside the modules, and names that mean something to a script.
  for (const char *table :
       {"comptes", "journal", "parametres", "meta", "__proto__", "autre"}) {
    const auto r = muter(jeton, {{"op_uuid", std::string("t-") + table},
                                 {"type", "upsert"},
                                 {"table", table},
                                 {"record", {{"id", "x"}}}});
    EXPECT_EQ(r.code, 403) << table;
    EXPECT_EQ(r.enJson()["erreur"],
              std::string("La table « ") + table +
                  " » n'est pas une table de module partagée : modification "
                  "refusée.");
  }
  // The example flag is the principal's: not taken from a phone.
  const auto exemple =
      muter(jeton,
            {{"op_uuid", "e1"},
             {"type", "upsert"},
             {"table", "joueurs"},
             {"record",
              {{"id", "e1"}, {"est_exemple", true}, {"est_formation", true}}}});
  ASSERT_EQ(exemple.code, 200);
  EXPECT_FALSE(exemple.enJson()["record"].contains("est_exemple"));
  EXPECT_EQ(exemple.enJson()["record"]["est_formation"], false);
  const auto tirage = json::parse(service_->tirerMutations());
  EXPECT_FALSE(tirage["mutations"].back()["record"].contains("est_exemple"));
  // Bad text encoding is said as such.
  const std::string mauvais =
      "{\"op_uuid\":\"u8\",\"type\":\"upsert\",\"table\":\"joueurs\","
      "\"record\":{\"id\":\"u8\",\"nom\":\"Ren\xe9\"}}";
  const std::string moitie =
      R"({"op_uuid":"u9","type":"upsert","table":"joueurs",)"
      R"("record":{"id":"u9","nom":"\ud800"}})";
  for (const auto &corps : {mauvais, moitie}) {
    const auto r = requete(port_, "POST", "/api/wifi/mutate", corps, jeton);
    EXPECT_EQ(r.code, 400);
    EXPECT_EQ(r.enJson()["erreur"],
              "Texte mal encodé : la modification contient des caractères qui "
              "ne sont pas de l'UTF-8 valide.");
  }
  // Without a session the body's faults are nobody's business.
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/mutate", mauvais, "").code, 401);
}

TEST(DroitsRole, LaMemeRegleQueLInterfaceWeb) {
  std::ifstream flux(std::string(KALVOR_FIXTURES) + "/droits-roles.json");
  ASSERT_TRUE(flux.good());
  const json table = json::parse(flux);
  ASSERT_GE(table["cas"].size(), 4U);
  for (const auto &cas : table["cas"]) {
    const auto droits = droitsRole(cas["role"].get<std::string>());
    EXPECT_EQ(droits.peutEcrire, cas["peutEcrire"].get<bool>()) << cas;
    EXPECT_EQ(droits.peutSupprimer, cas["peutSupprimer"].get<bool>()) << cas;
  }
}

TEST_F(ServeurLanTest, UnRoleInconnuNeFaitQueLire) {
  auto snapshot = snapshotDeBase();
  snapshot["comptes"][0]["role"] = "arbitre";
  ASSERT_TRUE(service_->majSnapshot(snapshot.dump()).ok());
  const std::string jeton = connecter("alice");
  for (const char *type : {"upsert", "delete"}) {
    const auto r = muter(jeton, {{"op_uuid", std::string("r-") + type},
                                 {"type", type},
                                 {"table", "joueurs"},
                                 {"id", "j1"},
                                 {"record", {{"id", "j1"}}}});
    EXPECT_EQ(r.code, 403) << type;
    EXPECT_EQ(r.enJson()["erreur"],
              "Rôle Lecteur : accès strictement en lecture seule.");
  }
}

} // namespace
} // namespace kalvor::lan::test
