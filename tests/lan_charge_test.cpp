// Load and crash behaviour: concurrent mutations against snapshot pushes and
// pulls, and a server killed in the middle of a storm of writes.
#include "lan_outils_test.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace kalvor::lan::test {
namespace {

TEST_F(ServeurLanTest, ClientsConcurrentsPendantPoussesEtTirages) {
  constexpr int CLIENTS = 8;
  constexpr int MUTATIONS_PAR_CLIENT = 300;
  std::vector<std::string> jetons;
  for (int i = 0; i < CLIENTS; ++i) {
    jetons.push_back(connecter(i % 2 == 0 ? "alice" : "oscar"));
  }
  const std::uint64_t revisionDepart =
      json::parse(service_->etat())["revision"].get<std::uint64_t>();

  std::mutex verrou;
  std::set<std::string> acceptees;
  std::set<std::uint64_t> revisionsAcceptees;
  int sansReponse = 0;
  std::atomic<bool> fini{false};
  std::multiset<std::string> tirees;
  int snapshots = 0;

  std::thread principal([&] {
    while (!fini.load()) {
      ASSERT_TRUE(service_->majSnapshot(snapshotDeBase().dump()).ok());
      ++snapshots;
      const json tirage = json::parse(service_->tirerMutations());
      for (const auto &m : tirage["mutations"]) {
        tirees.insert(m["op_uuid"].get<std::string>());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < MUTATIONS_PAR_CLIENT; ++i) {
        const std::string op =
            "c" + std::to_string(c) + "-" + std::to_string(i);
        const auto r = muter(
            jetons[c], {{"op_uuid", op},
                        {"type", "upsert"},
                        {"table", "joueurs"},
                        {"record", {{"id", "r" + std::to_string(i % 20)}}},
                        {"force", true}});
        std::lock_guard garde(verrou);
        if (r.code != 200) {
          ++sansReponse;
          continue;
        }
        acceptees.insert(op);
        revisionsAcceptees.insert(r.enJson()["revision"].get<std::uint64_t>());
      }
    });
  }
  for (auto &t : clients) {
    t.join();
  }
  fini = true;
  principal.join();
  const json dernier = json::parse(service_->tirerMutations());
  for (const auto &m : dernier["mutations"]) {
    tirees.insert(m["op_uuid"].get<std::string>());
  }

  EXPECT_EQ(sansReponse, 0);
  EXPECT_EQ(acceptees.size(),
            static_cast<std::size_t>(CLIENTS * MUTATIONS_PAR_CLIENT));
  // Each accepted operation handed over once and only once.
  EXPECT_EQ(tirees.size(), acceptees.size());
  EXPECT_EQ(std::set<std::string>(tirees.begin(), tirees.end()), acceptees);
  // Every accepted mutation and every push counted exactly once.
  EXPECT_EQ(revisionsAcceptees.size(), acceptees.size());
  EXPECT_EQ(json::parse(service_->etat())["revision"].get<std::uint64_t>(),
            revisionDepart + acceptees.size() +
                static_cast<std::uint64_t>(snapshots));
}

// Reads the child's first line (its port) from a pipe.
std::uint16_t lirePort(std::FILE *sortie) {
  std::array<char, 128> ligne{};
  if (std::fgets(ligne.data(), ligne.size(), sortie) == nullptr) {
    return 0;
  }
  const std::string texte(ligne.data());
  const std::string prefixe = "KALVOR_LAN_PORT=";
  if (texte.rfind(prefixe, 0) != 0) {
    return 0;
  }
  return static_cast<std::uint16_t>(std::stoi(texte.substr(prefixe.size())));
}

TEST(ServeurLanCrash, TueEnPleineRafalePuisRejoueIdempotent) {
  const auto dossier = dossierTemporaire();
  auto snapshot = snapshotDeBase();
  { std::ofstream(dossier / "snapshot.json") << snapshot.dump(); }
  const std::string commande =
      std::string("exec '") + KALVOR_LAN_AUTONOME + "' --port " +
      std::to_string(portLibre()) + " --snapshot '" +
      (dossier / "snapshot.json").string() + "' --donnees '" +
      (dossier / "donnees").string() + "' --battement-ms 50";

  // The child takes its own SIGKILL after the given delay, in the middle of
  // the storm below.
  std::FILE *enfant = popen((commande + " --tuer-apres-ms 1500").c_str(), "r");
  ASSERT_NE(enfant, nullptr);
  const std::uint16_t port = lirePort(enfant);
  ASSERT_NE(port, 0);
  const auto connexion = requete(port, "POST", "/api/wifi/login",
                                 json{{"identifiant", "alice"},
                                      {"pin_hash_hex", PIN_ALICE},
                                      {"mot_de_passe_hash_hex", MDP_ALICE}}
                                     .dump());
  ASSERT_EQ(connexion.code, 200);
  const std::string jeton = connexion.enJson()["token"];

  std::mutex verrou;
  std::vector<json> acceptees;
  std::vector<std::thread> rafale;
  for (int c = 0; c < 4; ++c) {
    rafale.emplace_back([&, c] {
      // Stops at the first failure: the server is gone.
      for (int i = 0; i < 240; ++i) {
        const json m = {
            {"op_uuid", "k" + std::to_string(c) + "-" + std::to_string(i)},
            {"type", "upsert"},
            {"table", "joueurs"},
            {"record", {{"id", "x" + std::to_string(i)}}}};
        const auto r =
            requete(port, "POST", "/api/wifi/mutate", m.dump(), jeton);
        if (r.code != 200) {
          return;
        }
        std::lock_guard garde(verrou);
        acceptees.push_back(m);
      }
    });
  }
  for (auto &t : rafale) {
    t.join();
  }
  const int statut = pclose(enfant);
  EXPECT_NE(statut, 0); // killed, not exited
  ASSERT_FALSE(acceptees.empty());
  ASSERT_LE(acceptees.size(), 960U);

  const auto chemin = dossier / "donnees" / "KALVOR" / "com.kalvor.quorvane" /
                      "wifi_state.json";
  {
    std::ifstream flux(chemin);
    const json fichier = json::parse(flux); // throws if cut
    EXPECT_GE(fichier["applied_op_uuids"].size(), acceptees.size());
  }

  std::FILE *relance = popen(commande.c_str(), "r");
  ASSERT_NE(relance, nullptr);
  const std::uint16_t port2 = lirePort(relance);
  ASSERT_NE(port2, 0);
  int idempotentes = 0;
  for (const auto &m : acceptees) {
    const auto r = requete(port2, "POST", "/api/wifi/mutate", m.dump(), jeton);
    if (r.code == 200 && r.enJson().value("idempotent", false)) {
      ++idempotentes;
    }
  }
  EXPECT_EQ(idempotentes, static_cast<int>(acceptees.size()));
  // Closing the pipe ends the restarted child at its next heartbeat.
  pclose(relance);
  std::filesystem::remove_all(dossier);
}

} // namespace
} // namespace kalvor::lan::test
