// Load and crash behaviour: concurrent mutations against snapshot pushes and
// pulls, and a server killed in the middle of a storm of writes.
#include "lan_outils_test.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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
      const json tirage = tirerEtAcquitter(*service_);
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
  const json dernier = tirerEtAcquitter(*service_);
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

// Starts the stand-alone server on `dossier`; its first line is the port.
std::FILE *lancerAutonome(const std::filesystem::path &dossier,
                          const std::string &options,
                          bool direSonNumero = false) {
  const std::string commande =
      std::string(direSonNumero ? "echo $$; " : "") + "exec '" +
      KALVOR_LAN_AUTONOME + "' --port " + std::to_string(portLibre()) +
      " --snapshot '" + (dossier / "snapshot.json").string() + "' --donnees '" +
      (dossier / "donnees").string() + "' --battement-ms 50 " + options;
  return popen(commande.c_str(), "r");
}

// Every mutation answered 200 before a SIGKILL is handed to the principal by
// the first pull after the restart, exactly once, and shown again by every
// pull until acknowledged; none answered otherwise is. Run at several kill
// points, counted in accepted mutations so that a loaded machine moves them no
// more than a fast one: right at the start, early, mid-storm and late, each
// with requests still in flight.
class ServeurLanCrash : public ::testing::TestWithParam<int> {};

TEST_P(ServeurLanCrash, ChaqueMutationAccepteeTireeUneSeuleFois) {
  constexpr int CLIENTS = 4;
  constexpr int PAR_CLIENT = 500;
  const auto dossier = dossierTemporaire();
  { std::ofstream(dossier / "snapshot.json") << snapshotDeBase().dump(); }

  // The shell says its number, then becomes the server.
  std::FILE *enfant = lancerAutonome(dossier, "", true);
  ASSERT_NE(enfant, nullptr);
  std::array<char, 64> ligne{};
  ASSERT_NE(std::fgets(ligne.data(), ligne.size(), enfant), nullptr);
  const pid_t processus = static_cast<pid_t>(std::atol(ligne.data()));
  ASSERT_GT(processus, 0);
  const std::uint16_t port = lirePort(enfant);
  ASSERT_NE(port, 0);
  const auto connexionAlice =
      connexion(port, json{{"identifiant", "alice"},
                           {"pin_hash_hex", PIN_ALICE},
                           {"mot_de_passe_hash_hex", MDP_ALICE}}
                          .dump());
  ASSERT_EQ(connexionAlice.code, 200);
  const std::string jeton = connexionAlice.enJson()["token"];

  std::mutex verrou;
  std::set<std::string> acceptees;
  std::set<std::string> refusees;
  std::vector<std::thread> rafale;
  for (int c = 0; c < CLIENTS; ++c) {
    rafale.emplace_back([&, c] {
      for (int i = 0; i < PAR_CLIENT; ++i) {
        const std::string op =
            "k" + std::to_string(c) + "-" + std::to_string(i);
        // Upserts and deletes on a few shared records, as phones would.
        json m = {{"op_uuid", op}, {"table", "joueurs"}, {"force", true}};
        if (i % 7 == 3) {
          m["type"] = "delete";
          m["id"] = "x" + std::to_string(i % 13);
        } else {
          m["type"] = "upsert";
          m["record"] = {{"id", "x" + std::to_string(i % 13)}, {"n", i}};
        }
        const auto r =
            requete(port, "POST", "/api/wifi/mutate", m.dump(), jeton);
        std::lock_guard garde(verrou);
        if (r.code == 200) {
          acceptees.insert(op);
          if (acceptees.size() == static_cast<std::size_t>(GetParam())) {
            ::kill(processus, SIGKILL);
          }
        } else if (r.code != 0) {
          refusees.insert(op); // answered, but not accepted
        }
        // No answer at all: the server died with it; either outcome holds.
      }
    });
  }
  for (auto &t : rafale) {
    t.join();
  }
  const int statut = pclose(enfant);
  EXPECT_NE(statut, 0); // killed, not exited
  ASSERT_FALSE(acceptees.empty());
  std::cout << "acceptées avant l'arrêt : " << acceptees.size()
            << ", refusées : " << refusees.size() << "\n";
  ASSERT_LT(acceptees.size(), static_cast<std::size_t>(CLIENTS * PAR_CLIENT))
      << "the kill came after the storm";

  // A pull whose batch the principal never stored: nothing leaves the
  // queue, and the next start shows the same entries with their numbers.
  std::FILE *sansAcquitter =
      lancerAutonome(dossier, "--acquitter non --tirer-vers '" +
                                  (dossier / "montre.json").string() + "'");
  ASSERT_NE(sansAcquitter, nullptr);
  ASSERT_NE(lirePort(sansAcquitter), 0);
  pclose(sansAcquitter);
  json montre;
  {
    std::ifstream flux(dossier / "montre.json");
    montre = json::parse(flux);
  }

  std::FILE *relance = lancerAutonome(
      dossier, "--tirer-vers '" + (dossier / "tirage.json").string() + "'");
  ASSERT_NE(relance, nullptr);
  ASSERT_NE(lirePort(relance), 0);
  json tirage;
  {
    std::ifstream flux(dossier / "tirage.json");
    tirage = json::parse(flux);
  }
  EXPECT_EQ(tirage["mutations"], montre["mutations"]);
  std::multiset<std::string> tirees;
  for (const auto &m : tirage["mutations"]) {
    tirees.insert(m["op_uuid"].get<std::string>());
  }
  for (const auto &op : acceptees) {
    EXPECT_EQ(tirees.count(op), 1U) << op;
  }
  for (const auto &op : refusees) {
    EXPECT_EQ(tirees.count(op), 0U) << op;
  }
  for (const auto &op : tirees) {
    EXPECT_EQ(tirees.count(op), 1U) << op;
  }
  // Closing the pipe ends the restarted child at its next heartbeat.
  pclose(relance);

  // A further restart finds the queue empty: the acknowledgement was made
  // durable.
  std::FILE *troisieme = lancerAutonome(
      dossier, "--tirer-vers '" + (dossier / "tirage2.json").string() + "'");
  ASSERT_NE(troisieme, nullptr);
  ASSERT_NE(lirePort(troisieme), 0);
  {
    std::ifstream flux(dossier / "tirage2.json");
    EXPECT_TRUE(json::parse(flux)["mutations"].empty());
  }
  pclose(troisieme);
  std::filesystem::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(PointsDArret, ServeurLanCrash,
                         ::testing::Values(1, 100, 600, 1500));

} // namespace
} // namespace kalvor::lan::test
