// The one HTTP server under both the LAN service and the browser-mode
// bridge: the same malformed requests get the same answers from both, and
// hostile clients (drips, idle crowds, floods) neither stop normal clients
// nor leave threads or descriptors behind.
#include "http/serveur.h"
#include "http_brut.h"
#include "lan_outils_test.h"
#include "main/mode_navigateur.h"

#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <thread>

namespace kalvor::http::test {
namespace {

using lan::test::decouper;
using lan::test::envoyerBrut;

// Entries are counted afresh on each call. For /proc/self/fd the count includes the descriptor
// that the iteration itself holds open, so only the difference between two calls means something.
std::size_t compter(const char *dossier) {
  std::size_t n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dossier)) {
    (void)e;
    ++n;
  }
  return n;
}

// One entry per thread of this process. The servers under test run inside it, so their loops and
// workers are counted along with the test's own threads.
std::size_t fils() { return compter("/proc/self/task"); }
std::size_t descripteurs() { return compter("/proc/self/fd"); }

// Waits up to 5 s for `condition`.
template <typename F> bool attendre(F condition) {
  // 500 rounds of 10 ms make the 5 s, not counting the time the condition itself takes. It is
  // tested before the first sleep, so a condition that already holds costs no wait.
  for (int i = 0; i < 500; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return condition();
}

// Both servers, started for real on loopback.
class DeuxServeurs : public lan::test::ServeurLanTest {
protected:
  // The LAN server comes from the base class and the bridge is added on top. If the bridge does
  // not start, the assertion leaves `pont_` null and the test body is not run.
  void SetUp() override {
    ServeurLanTest::SetUp();
    OptionsNavigateur options;
    options.jeton = "secret-essai";
    auto pont = ServeurNavigateur::demarrer(std::move(options), repartiteur_);
    ASSERT_TRUE(pont.ok()) << pont.erreur();
    pont_ = std::move(pont).valeur();
  }
  // The bridge goes before the base's server and while the dispatcher it was given still exists.
  // Resetting a null `pont_` is harmless, which matters because TearDown also runs after a failed
  // SetUp.
  void TearDown() override {
    pont_.reset();
    ServeurLanTest::TearDown();
  }

  // Declaration order matters from here on: the dispatcher is built from the table and both pools,
  // so they must be constructed before it and destroyed after it. Tests add commands to this table
  // once the bridge is already running.
  TableCommandes table_;
  PoolTravail filUi_{1};
  PoolTravail taches_{1};
  // Work meant for the UI thread is handed to `filUi_`, a pool of one thread that plays that part
  // here, since the test has no window loop.
  Repartiteur repartiteur_{
      table_,
      [this](std::function<void()> f) { filUi_.soumettre(std::move(f)); },
      taches_};
  std::unique_ptr<ServeurNavigateur> pont_;
};

// Each case goes to both servers as raw bytes on a fresh connection. The status is checked against
// the table, while the bodies are only compared with each other, so the wording may change as long
// as both servers change together.
TEST_F(DeuxServeurs, MemesRefusPourLesMemesRequetesMalFormees) {
  struct Cas {
    std::string nom;
    std::string octets; // {HOTE} stands for the server's own Host value
    int code;
  };
  // Stops after the Host line without the blank line, so a case can add its own header and must
  // end the head itself.
  const std::string debut = "POST /__x HTTP/1.1\r\nHost: {HOTE}\r\n";
  // A length that is not plain digits is a 400, while one that is only too large is a 413, even
  // with 26 digits, which no 64-bit integer can hold. The last case never ends its head, so the
  // 431 has to come from the size received alone.
  const std::vector<Cas> cas = {
      {"longueur non numérique", debut + "Content-Length: 12a\r\n\r\n", 400},
      {"longueur négative", debut + "Content-Length: -5\r\n\r\n", 400},
      {"longueur avec +", debut + "Content-Length: +5\r\n\r\n", 400},
      {"longueur vide", debut + "Content-Length:\r\n\r\n", 400},
      {"deux longueurs",
       debut + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"longueur énorme",
       debut + "Content-Length: 99999999999999999999999999\r\n\r\n", 413},
      {"longueur au-delà des deux plafonds",
       debut + "Content-Length: 200000000\r\n\r\n", 413},
      {"transfert par morceaux",
       debut + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"ligne repliée", debut + "X-A: 1\r\n  suite\r\n\r\n", 400},
      {"ligne sans deux-points", debut + "n'importe quoi\r\n\r\n", 400},
      {"ligne de requête vide", "\r\n\r\n", 400},
      {"méthode seule", "GET\r\n\r\n", 400},
      {"en-têtes sans fin",
       "GET / HTTP/1.1\r\nX-Long: " + std::string(70000, 'a'), 431},
  };
  const std::string hotePont = "127.0.0.1:" + std::to_string(pont_->port());
  for (const auto &c : cas) {
    std::string pourLan = c.octets;
    std::string pourPont = c.octets;
    // The two servers listen on different ports, so each copy gets its own Host value in place of
    // the 6 characters of the marker. Cases without the marker are sent unchanged.
    if (const auto p = c.octets.find("{HOTE}"); p != std::string::npos) {
      pourLan.replace(p, 6, "127.0.0.1:" + std::to_string(port_));
      pourPont.replace(p, 6, hotePont);
    }
    const auto viaLan = decouper(envoyerBrut(port_, pourLan));
    const auto viaPont = decouper(envoyerBrut(pont_->port(), pourPont));
    EXPECT_EQ(viaLan.code, c.code) << c.nom;
    EXPECT_EQ(viaPont.code, c.code) << c.nom;
    EXPECT_EQ(viaLan.entetes.at("Connection"), "close") << c.nom;
    EXPECT_EQ(viaLan.corps, viaPont.corps) << c.nom;
  }
  // Every request of the fuzz corpus gets a whole answer from both.
  for (const auto &fichier :
       std::filesystem::directory_iterator(KALVOR_CORPUS_FUZZ)) {
    std::ifstream flux(fichier.path(), std::ios::binary);
    const std::string octets((std::istreambuf_iterator<char>(flux)),
                             std::istreambuf_iterator<char>());
    // The status itself is free here: the corpus holds arbitrary requests, and what counts is that
    // some readable answer comes back.
    EXPECT_NE(decouper(envoyerBrut(port_, octets)).code, 0) << fichier.path();
    EXPECT_NE(decouper(envoyerBrut(pont_->port(), octets)).code, 0)
        << fichier.path();
  }
  // After the bad requests and the corpus, an ordinary request must still be served.
  EXPECT_EQ(lan::test::requete(port_, "GET", "/api/wifi/info").code, 200);
}

// The workers start with the requests: none before the first, then as
// many as requests run side by side, never more than the pool's size.
TEST(ServeurHttp, LesTravailleursDemarrentAvecLesRequetesSansDepasserLePool) {
  constexpr std::size_t POOL = 4;
  // Taken before the server exists, so later differences show only the threads it started,
  // provided the test's own client threads have been joined.
  const std::size_t avant = fils();
  // Port 0 lets the system pick a free port; the real one is read back from the server below.
  auto ecouteur =
      plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale);
  ASSERT_TRUE(ecouteur.ok());
  // The handler uses these locals by reference from worker threads. They are declared before the
  // server, so the server is destroyed first and no handler can outlive them.
  std::mutex mutex;
  std::condition_variable condition;
  std::size_t dedans = 0;
  std::size_t servies = 0;
  OptionsServeur options;
  options.fils = POOL;
  // Each of the first POOL requests answers only once all of them are
  // inside a handler at the same time: they need POOL workers at once.
  options.gestionnaire = [&](const RequeteHttp &) {
    std::unique_lock verrou(mutex);
    // The count is read before it is raised: with a pool of 4, calls 0 to 3 go on to the meeting
    // below, and the fifth call onwards is answered at once.
    if (servies++ >= POOL) {
      return reponseTexte(200, "ok");
    }
    ++dedans;
    condition.notify_all();
    // Waiting releases the mutex, which is what lets the other handlers in. `dedans` is never
    // lowered, so the condition stays true for those that wake late. If fewer than 4 workers ever
    // run together, the wait ends after 10 s and the client sees a 500.
    const bool ensemble = condition.wait_for(verrou, std::chrono::seconds(10),
                                             [&] { return dedans == POOL; });
    return reponseTexte(ensemble ? 200 : 500, "ok");
  };
  auto serveur =
      ServeurHttp::demarrer(std::move(ecouteur).valeur(), std::move(options));
  ASSERT_TRUE(serveur.ok()) << serveur.erreur();
  const std::uint16_t port = serveur.valeur()->port();
  EXPECT_EQ(fils(), avant + 1); // the event loop alone
  // The first wave of 4 forces the whole pool into being. The second, of 12, is more than the pool
  // can take at once and must queue rather than add threads.
  for (const std::size_t vague : {POOL, 3 * POOL}) {
    std::vector<std::thread> clients;
    std::vector<int> codes(vague, 0);
    for (std::size_t i = 0; i < vague; ++i) {
      // Each client thread writes only its own slot of `codes`, and the slots are read after the
      // joins, so no lock is needed.
      clients.emplace_back(
          [&, i] { codes[i] = lan::test::requete(port, "GET", "/x").code; });
    }
    for (auto &c : clients) {
      c.join();
    }
    for (std::size_t i = 0; i < vague; ++i) {
      EXPECT_EQ(codes[i], 200) << i;
    }
    // Checked after the client threads are joined, as they would be counted too. The result is the
    // same after both waves: the loop plus 4 workers, which stay alive between requests.
    EXPECT_EQ(fils(), avant + 1 + POOL);
  }
}

TEST(ServeurHttp, UnGoutteAGoutteRecoitUn408AuDelaiTotal) {
  auto ecouteur =
      plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale);
  ASSERT_TRUE(ecouteur.ok());
  OptionsServeur options;
  // The two delays are set apart so the test can tell them from each other: bytes 100 ms apart
  // stay well under 300, and the 800 ms total is passed after about eight of them.
  options.delaiLectureMs = 300;
  options.delaiTotalMs = 800;
  options.gestionnaire = [](const RequeteHttp &) {
    return reponseTexte(200, "ok");
  };
  auto serveur =
      ServeurHttp::demarrer(std::move(ecouteur).valeur(), std::move(options));
  ASSERT_TRUE(serveur.ok());
  auto c = plateforme::connecterBoucleLocale(serveur.valeur()->port());
  ASSERT_TRUE(c.ok());
  (void)plateforme::configurerConnexion(c.valeur(), 5000, 5000);
  // One byte every 100 ms never trips the per-read delay, only the total.
  std::string recu;
  // Gives up after 30 bytes, about 3 s, if the server says nothing; `recu` is then empty and the
  // check at the end fails.
  for (int i = 0; i < 30 && recu.empty(); ++i) {
    (void)plateforme::ecrireTout(c.valeur(), "G");
    std::array<char, 512> bloc{};
    // This wait also sets the pace of the drip: with nothing to read it lasts the full 100 ms
    // before the next byte is sent.
    if (plateforme::attendreLisible(c.valeur(), 100)) {
      const long n = plateforme::lire(c.valeur(), bloc);
      if (n > 0) {
        recu.assign(bloc.data(), static_cast<std::size_t>(n));
      }
    }
  }
  EXPECT_EQ(decouper(recu).code, 408) << recu;
}

// A server whose handler answers with the request's method, path and body,
// with short idle and read delays so that time-outs are seen quickly. With
// the parameter set, GET requests are answered by the event loop itself
// (POST still goes to a worker), so every kept-connection case runs over
// both paths and over their mix.
class ServeurGarde : public ::testing::TestWithParam<bool> {
protected:
  static constexpr std::size_t GROS_OCTETS = 8u << 20;
  // SetUp calls this with the defaults. A test that needs other limits first resets `serveur_`,
  // then calls it again, and must read the port afterwards because the new server gets a new one.
  void demarrer(std::size_t inactivesMax = CONNEXIONS_INACTIVES_MAX,
                int delaiInactiviteMs = 2000) {
    auto ecouteur =
        plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale);
    ASSERT_TRUE(ecouteur.ok());
    OptionsServeur options;
    // Small enough that the announced length of 2000 in the limits test is refused with a 413.
    options.tailleMaxCorps = 1024;
    options.delaiLectureMs = 300;
    options.delaiTotalMs = 800;
    options.inactivesMax = inactivesMax;
    options.delaiInactiviteMs = delaiInactiviteMs;
    // One shared string serves every /gros answer. The handler holds it by value through the
    // shared pointer, so it lives on after this method returns.
    const auto gros = std::make_shared<const std::string>(GROS_OCTETS, 'g');
    const auto repondre = [gros](const RequeteHttp &r) {
      if (r.chemin == "/gros") {
        return ReponseHttp{200, std::string(TYPE_TEXTE), "", {gros}};
      }
      // The space before the body is there even when the body is empty, so GET /un is answered
      // "GET /un " with a trailing space, and the expected strings carry it.
      return reponseTexte(200, r.methode + " " + r.chemin + " " + r.corps);
    };
    options.gestionnaire = repondre;
    // Without the parameter `immediat` stays unset and GET requests go to the workers as well.
    if (GetParam()) {
      options.immediat =
          [repondre](const RequeteHttp &r) -> std::optional<ReponseHttp> {
        // An empty optional declines the request, which then goes to `gestionnaire` on a worker.
        if (r.methode != "GET") {
          return std::nullopt;
        }
        return repondre(r);
      };
    }
    auto serveur =
        ServeurHttp::demarrer(std::move(ecouteur).valeur(), std::move(options));
    ASSERT_TRUE(serveur.ok());
    serveur_ = std::move(serveur).valeur();
  }
  void SetUp() override { demarrer(); }

  // `enPlus` must bring its own line ends, one per header, since only the blank line that closes
  // the head is added after it.
  static std::string get(const std::string &chemin,
                         const std::string &enPlus = "") {
    return "GET " + chemin + " HTTP/1.1\r\nHost: x\r\n" + enPlus + "\r\n";
  }
  static std::string post(const std::string &chemin, const std::string &corps) {
    return "POST " + chemin + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           std::to_string(corps.size()) + "\r\n\r\n" + corps;
  }

  std::unique_ptr<ServeurHttp> serveur_;
};

TEST_P(ServeurGarde, PlusieursRequetesSurUneConnexion) {
  essai::ClientBrut client(serveur_->port());
  ASSERT_TRUE(client.connecte());
  // GET, POST, GET: with the parameter set, the same connection goes from the loop to a worker and
  // back, and must stay open throughout.
  const std::vector<std::pair<std::string, std::string>> suite = {
      {get("/un"), "GET /un "},
      {post("/deux", "corps"), "POST /deux corps"},
      {get("/trois"), "GET /trois "}};
  for (const auto &[envoi, attendu] : suite) {
    ASSERT_TRUE(client.envoyer(envoi));
    const auto r = decouper(client.reponse());
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.corps, attendu);
    EXPECT_EQ(r.entetes.at("Connection"), "keep-alive");
  }
  // One connection, idle between requests, held by no worker.
  EXPECT_TRUE(attendre([&] { return serveur_->connexionsOuvertes() == 1; }));
}

TEST_P(ServeurGarde, RequetesEnchaineesDansUneSeuleEcriture) {
  essai::ClientBrut client(serveur_->port());
  // Five requests arrive together, but the answers must come in the order sent. With the parameter
  // set, the loop could answer /c at once, yet it must not overtake /b, which is with a worker.
  ASSERT_TRUE(client.envoyer(get("/a") + post("/b", "xyz") + get("/c") +
                             post("/d", "") + get("/e")));
  for (const std::string attendu :
       {"GET /a ", "POST /b xyz", "GET /c ", "POST /d ", "GET /e "}) {
    EXPECT_EQ(decouper(client.reponse()).corps, attendu);
  }
}

TEST_P(ServeurGarde, RequeteEnMorceauxApresUneConnexionGardee) {
  essai::ClientBrut client(serveur_->port());
  ASSERT_TRUE(client.envoyer(get("/avant")));
  EXPECT_EQ(decouper(client.reponse()).corps, "GET /avant ");
  // The next request in pieces, the first one ending with the start of a
  // pipelined third.
  const std::string deux = post("/deux", "0123456789");
  const std::string trois = get("/trois");
  // The request is 62 bytes long and is cut after "POST /d", then at byte 37 in the middle of
  // "Content-Length", right after "Content". The third piece completes it and adds "GET /", so the
  // server must keep those 5 bytes for the next request.
  const std::vector<std::string> morceaux = {
      deux.substr(0, 7), deux.substr(7, 30),
      deux.substr(37) + trois.substr(0, 5), trois.substr(5)};
  for (const auto &m : morceaux) {
    ASSERT_TRUE(client.envoyer(m));
    // The pause makes it likely that the pieces reach the server in separate reads, and stays well
    // under its 300 ms read delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(decouper(client.reponse()).corps, "POST /deux 0123456789");
  EXPECT_EQ(decouper(client.reponse()).corps, "GET /trois ");
}

TEST_P(ServeurGarde, ConnectionCloseRespecteDansLesDeuxSens) {
  struct Cas {
    std::string nom;
    std::string requete;
    bool gardee;
  };
  // HTTP/1.1 keeps the connection unless told to close; 1.0, or no version at all, closes unless
  // told to keep it. The option may stand in a list and its case does not matter.
  const std::vector<Cas> cas = {
      {"1.1 par défaut", get("/x"), true},
      {"1.1 close", get("/x", "Connection: close\r\n"), false},
      {"1.1 liste avec Close", get("/x", "Connection: Upgrade, Close\r\n"),
       false},
      {"1.0 par défaut", "GET /x HTTP/1.0\r\n\r\n", false},
      {"1.0 keep-alive", "GET /x HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       true},
      {"sans version", "GET /x\r\n\r\n", false},
  };
  for (const auto &c : cas) {
    // The client's 1.5 s read delay is shorter than the server's 2 s idle delay, so a connection
    // closed merely for being idle cannot pass for one closed on request.
    essai::ClientBrut client(serveur_->port(), 1500);
    ASSERT_TRUE(client.envoyer(c.requete));
    const auto r = decouper(client.reponse());
    EXPECT_EQ(r.code, 200) << c.nom;
    EXPECT_EQ(r.entetes.at("Connection"), c.gardee ? "keep-alive" : "close")
        << c.nom;
    if (c.gardee) {
      // The header alone proves little; a second request shows that the connection really was
      // kept.
      ASSERT_TRUE(client.envoyer(get("/encore")));
      EXPECT_EQ(decouper(client.reponse()).corps, "GET /encore ") << c.nom;
    } else {
      EXPECT_TRUE(client.fermee()) << c.nom;
    }
  }
}

TEST_P(ServeurGarde, LesLimitesValentPourChaqueRequeteDeLaConnexion) {
  struct Cas {
    std::string nom;
    std::string seconde;
    int code;
  };
  // Each of these follows a good request on the same connection. The 2000-byte body is announced
  // but not sent, so the 413 rests on the length alone; the last head lacks its blank line, so
  // only a time-out can answer it.
  const std::vector<Cas> cas = {
      {"en-tête trop grand",
       "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"corps trop grand", "POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n",
       413},
      {"mal formée", "GET / HTTP/1.1\r\nsans deux points\r\n\r\n", 400},
      {"trop lente", "GET / HTTP/1.1\r\n", 408},
  };
  for (const auto &c : cas) {
    essai::ClientBrut client(serveur_->port(), 3000);
    ASSERT_TRUE(client.envoyer(get("/premiere")));
    EXPECT_EQ(decouper(client.reponse()).code, 200) << c.nom;
    (void)client.envoyer(c.seconde);
    const auto r = decouper(client.reponse());
    EXPECT_EQ(r.code, c.code) << c.nom;
    EXPECT_EQ(r.entetes.at("Connection"), "close") << c.nom;
  }
}

TEST_P(ServeurGarde, UneConnexionInactiveEstFermeeAuDelai) {
  // SetUp has already started a server with the default idle delay, and it is replaced by one with
  // 300 ms.
  serveur_.reset();
  demarrer(CONNEXIONS_INACTIVES_MAX, 300);
  essai::ClientBrut client(serveur_->port(), 3000);
  ASSERT_TRUE(client.envoyer(get("/x")));
  EXPECT_EQ(decouper(client.reponse()).code, 200);
  const auto debut = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.fermee());
  // The bound is the default idle delay of 2 s, so the close must come from the shorter delay
  // asked for here.
  EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(2));
  EXPECT_TRUE(attendre([&] { return serveur_->connexionsOuvertes() == 0; }));
}

TEST_P(ServeurGarde, AuDelaDeLaLimiteLesPlusAnciennesInactivesSontFermees) {
  serveur_.reset();
  demarrer(2);
  std::vector<std::unique_ptr<essai::ClientBrut>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(
        std::make_unique<essai::ClientBrut>(serveur_->port(), 1500));
    ASSERT_TRUE(clients.back()->envoyer(get("/x")));
    EXPECT_EQ(decouper(clients.back()->reponse()).code, 200);
    // Each goes back to the loop before the next one comes.
    ASSERT_TRUE(attendre([&] {
      // With a limit of 2 the count goes 1, 2, 2, 2: the third client pushes out the first, and
      // the fourth pushes out the second. Waiting each time fixes the order in which they became
      // idle, on which the checks below depend.
      return serveur_->connexionsOuvertes() ==
             std::min<std::size_t>(clients.size(), 2);
    }));
  }
  EXPECT_TRUE(clients[0]->fermee());
  EXPECT_TRUE(clients[1]->fermee());
  for (int i = 2; i < 4; ++i) {
    // The two most recent connections must still work, not merely look open.
    ASSERT_TRUE(clients[i]->envoyer(get("/encore")));
    EXPECT_EQ(decouper(clients[i]->reponse()).corps, "GET /encore ") << i;
  }
}

TEST_P(ServeurGarde, UnArretFermeLesConnexionsGardees) {
  essai::ClientBrut client(serveur_->port(), 3000);
  ASSERT_TRUE(client.envoyer(get("/x")));
  EXPECT_EQ(decouper(client.reponse()).code, 200);
  // The connection is idle at this point and its client sends nothing more, so the end of stream
  // read next comes from the server's side.
  serveur_->cesserAccepter();
  EXPECT_TRUE(client.fermee());
}

// A large answer to a client that does not read: the loop keeps what the
// socket did not take and goes on serving others; either way the slow
// client then gets every byte and keeps its connection.
TEST_P(ServeurGarde, UnClientQuiLitLentementNeBloqueNiLaBoucleNiSaReponse) {
  essai::ClientBrut lent(serveur_->port(), 5000);
  ASSERT_TRUE(lent.envoyer(get("/gros")));
  // Leaves the server time to fill the socket's buffers, so the rest of the 8 MiB is waiting when
  // the other clients come.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < 3; ++i) {
    essai::ClientBrut autre(serveur_->port(), 1000);
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_TRUE(autre.envoyer(get("/vite")));
    EXPECT_EQ(decouper(autre.reponse()).corps, "GET /vite ");
    EXPECT_LT(std::chrono::steady_clock::now() - debut,
              std::chrono::milliseconds(200));
  }
  // Only now does the slow client read, until the announced length is complete. Size and content
  // are both checked, which would show bytes lost or another answer mixed in.
  const auto r = decouper(lent.reponse());
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.corps.size(), GROS_OCTETS);
  EXPECT_EQ(r.corps.find_first_not_of('g'), std::string::npos);
  // Two requests in one write on the connection that was held back: with the parameter set, one is
  // answered by the loop and the other by a worker.
  ASSERT_TRUE(lent.envoyer(get("/apres") + post("/ouvrier", "x")));
  EXPECT_EQ(decouper(lent.reponse()).corps, "GET /apres ");
  EXPECT_EQ(decouper(lent.reponse()).corps, "POST /ouvrier x");
}

// More clients than workers ask for a large answer and never read it:
// each waits in the event loop, none holds a worker, and requests that
// need a worker are still answered.
TEST_P(ServeurGarde, DesClientsQuiNeLisentJamaisNeTiennentAucunOuvrier) {
  // Eight more than the workers: if an unread answer held its worker, the whole pool would be
  // taken and the POST requests below would get no answer.
  constexpr std::size_t MUETS = FILS_TRAVAIL + 8;
  std::vector<std::unique_ptr<essai::ClientBrut>> muets;
  for (std::size_t i = 0; i < MUETS; ++i) {
    // The clients stay in the vector until the test ends, which keeps their sockets open, and
    // `reponse` is not called on them.
    muets.push_back(std::make_unique<essai::ClientBrut>(serveur_->port()));
    ASSERT_TRUE(muets.back()->envoyer(get("/gros")));
  }
  // Their answers, started and not taken, are all held by the loop.
  EXPECT_TRUE(attendre([&] { return serveur_->connexionsOuvertes() >= MUETS; }))
      << serveur_->connexionsOuvertes();
  for (int i = 0; i < 20; ++i) {
    essai::ClientBrut client(serveur_->port());
    // A POST needs a worker in both variants, so these requests would expose a blocked pool even
    // when the loop answers the GETs.
    ASSERT_TRUE(client.envoyer(post("/muter", std::to_string(i))));
    EXPECT_EQ(decouper(client.reponse()).corps,
              "POST /muter " + std::to_string(i));
  }
}

// Each ServeurGarde test runs twice, and the suffix in its name tells which path answers the GET
// requests.
INSTANTIATE_TEST_SUITE_P(ParLaBoucleOuUnOuvrier, ServeurGarde,
                         ::testing::Bool(), [](const auto &info) {
                           return info.param ? "Boucle" : "Ouvrier";
                         });

TEST_F(DeuxServeurs, LeFiltreDuPontJugeChaqueRequete) {
  table_.enregistrer("echo", {{}, FilExecution::Ui, [](const nlohmann::json &) {
                                return ReponseCommande::succes("oui");
                              }});
  // The head is left open so that the Authorization line can be put in or left out; `longueur`
  // then adds the last header and the blank line.
  const std::string tete =
      "POST /__hote/commande HTTP/1.1\r\nHost: 127.0.0.1:" +
      std::to_string(pont_->port()) + "\r\nContent-Type: application/json\r\n";
  const std::string corps = R"({"commande":"echo"})";
  const std::string longueur =
      "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n";
  essai::ClientBrut client(pont_->port());
  ASSERT_TRUE(client.envoyer(tete + "Authorization: Bearer secret-essai\r\n" +
                             longueur + corps));
  const auto bon = decouper(client.reponse());
  EXPECT_EQ(bon.code, 200) << bon.brut;
  EXPECT_EQ(bon.entetes.at("Connection"), "keep-alive");
  // The same connection without the secret is refused like a new one.
  ASSERT_TRUE(client.envoyer(tete + longueur + corps));
  // The secret accepted a moment earlier on this connection gives no credit to the next request:
  // it gets a 401, and the connection is closed.
  EXPECT_EQ(decouper(client.reponse()).code, 401);
  EXPECT_TRUE(client.fermee());
}

TEST_F(DeuxServeurs, LesAbusNeGenentPasUnClientNormal) {
  // Both baselines are taken with the two servers already running, so their event loops and
  // listening sockets are part of them.
  const std::size_t filsAvant = fils();
  const std::size_t descripteursAvant = descripteurs();
  std::vector<plateforme::Socket> oisifs;
  std::vector<plateforme::Socket> goutteurs;
  // Both ends of a connection live in this process, so each accepted one costs two descriptors.
  // With the 300 drips, the 70 on the bridge and the 100 kept clients, 1,470 connections are
  // opened in all.
  for (int i = 0; i < 1000; ++i) {
    auto c = plateforme::connecterBoucleLocale(port_);
    ASSERT_TRUE(c.ok()) << i;
    oisifs.push_back(std::move(c).valeur());
  }
  for (int i = 0; i < 300; ++i) {
    auto c = plateforme::connecterBoucleLocale(port_);
    ASSERT_TRUE(c.ok()) << i;
    goutteurs.push_back(std::move(c).valeur());
  }
  // 70 drips on the bridge too, against its real commands.
  std::vector<plateforme::Socket> goutteursPont;
  for (int i = 0; i < 70; ++i) {
    auto c = plateforme::connecterBoucleLocale(pont_->port());
    ASSERT_TRUE(c.ok()) << i;
    goutteursPont.push_back(std::move(c).valeur());
  }
  table_.enregistrer("echo", {{}, FilExecution::Ui, [](const nlohmann::json &) {
                                return ReponseCommande::succes("oui");
                              }});
  for (auto &g : goutteurs) {
    (void)plateforme::ecrireTout(g, "G");
  }
  for (auto &g : goutteursPont) {
    (void)plateforme::ecrireTout(g, "P");
  }
  // Gives the servers time to accept the connections and read the first bytes before the threads
  // are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // No thread was started for any of them.
  EXPECT_EQ(fils(), filsAvant);
  // Kept connections that come back each second, as phones do.
  std::vector<std::unique_ptr<essai::ClientBrut>> gardes;
  for (int i = 0; i < 100; ++i) {
    gardes.push_back(std::make_unique<essai::ClientBrut>(port_));
    ASSERT_TRUE(gardes.back()->connecte()) << i;
  }
  long pireMs = 0;
  for (int seconde = 0; seconde < 3; ++seconde) {
    for (auto &g : goutteurs) {
      (void)plateforme::ecrireTout(g, "G");
    }
    // The 100 requests are all sent before any answer is read, so the server has them to deal with
    // together.
    for (auto &g : gardes) {
      (void)g->envoyer("GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:" +
                       std::to_string(port_) + "\r\n\r\n");
    }
    for (auto &g : gardes) {
      EXPECT_EQ(decouper(g->reponse()).code, 200);
    }
    for (auto &g : goutteursPont) {
      (void)plateforme::ecrireTout(g, "P");
    }
    // The time measured covers one LAN request and then one bridge command, each on a new
    // connection, while the idle and dripping ones are still held.
    const auto debut = std::chrono::steady_clock::now();
    const auto r = lan::test::requete(port_, "GET", "/api/wifi/info");
    const auto pont = essai::echangerBrut(
        pont_->port(),
        "POST /__hote/commande HTTP/1.1\r\nHost: 127.0.0.1:" +
            std::to_string(pont_->port()) +
            "\r\nAuthorization: Bearer secret-essai\r\nContent-Length: 19\r\n"
            "Content-Type: application/json\r\n\r\n{\"commande\":\"echo\"}");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - debut)
                        .count();
    pireMs = std::max<long>(pireMs, ms);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(essai::codeStatut(pont), 200) << pont;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  std::cout << "pire réponse pendant l'abus : " << pireMs << " ms\n";
  // Generous: a loaded test machine, not the figure the benchmark prints.
  EXPECT_LT(pireMs, 1000);
  // The normal clients' requests started workers, never more than the
  // pools hold: both servers' workers, the UI thread and the task pool.
  const std::size_t filsMax = filsAvant + FILS_TRAVAIL + FILS_TRAVAIL + 2;
  EXPECT_LE(fils(), filsMax);
  // Closes only the clients' ends. The servers have to notice and close theirs, which takes a
  // moment, hence the wait below for the descriptors to come back to the baseline.
  oisifs.clear();
  goutteurs.clear();
  goutteursPont.clear();
  gardes.clear();
  EXPECT_TRUE(attendre([&] { return descripteurs() <= descripteursAvant; }))
      << descripteurs() << " > " << descripteursAvant;
  EXPECT_LE(fils(), filsMax);
}

} // namespace
} // namespace kalvor::http::test
