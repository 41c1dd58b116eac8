// The one HTTP server under both the LAN service and the browser-mode
// bridge: the same malformed requests get the same answers from both, and
// hostile clients (drips, idle crowds, floods) neither stop normal clients
// nor leave threads or descriptors behind.
#include "http/serveur.h"
#include "http_brut.h"
#include "lan_outils_test.h"
#include "main/mode_navigateur.h"

#include <chrono>
#include <dirent.h>
#include <thread>

namespace kalvor::http::test {
namespace {

using lan::test::decouper;
using lan::test::envoyerBrut;

std::size_t compter(const char *dossier) {
  std::size_t n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dossier)) {
    (void)e;
    ++n;
  }
  return n;
}

std::size_t fils() { return compter("/proc/self/task"); }
std::size_t descripteurs() { return compter("/proc/self/fd"); }

// Waits up to 5 s for `condition`.
template <typename F> bool attendre(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Both servers, started for real on loopback.
class DeuxServeurs : public lan::test::ServeurLanTest {
protected:
  void SetUp() override {
    ServeurLanTest::SetUp();
    OptionsNavigateur options;
    options.jeton = "secret-essai";
    auto pont = ServeurNavigateur::demarrer(std::move(options), repartiteur_);
    ASSERT_TRUE(pont.ok()) << pont.erreur();
    pont_ = std::move(pont).valeur();
  }
  void TearDown() override {
    pont_.reset();
    ServeurLanTest::TearDown();
  }

  TableCommandes table_;
  PoolTravail filUi_{1};
  PoolTravail taches_{1};
  Repartiteur repartiteur_{
      table_,
      [this](std::function<void()> f) { filUi_.soumettre(std::move(f)); },
      taches_};
  std::unique_ptr<ServeurNavigateur> pont_;
};

TEST_F(DeuxServeurs, MemesRefusPourLesMemesRequetesMalFormees) {
  struct Cas {
    std::string nom;
    std::string octets; // {HOTE} stands for the server's own Host value
    int code;
  };
  const std::string debut = "POST /__x HTTP/1.1\r\nHost: {HOTE}\r\n";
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
    if (const auto p = c.octets.find("{HOTE}"); p != std::string::npos) {
      pourLan.replace(p, 6, "127.0.0.1");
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
    EXPECT_NE(decouper(envoyerBrut(port_, octets)).code, 0) << fichier.path();
    EXPECT_NE(decouper(envoyerBrut(pont_->port(), octets)).code, 0)
        << fichier.path();
  }
  EXPECT_EQ(lan::test::requete(port_, "GET", "/api/wifi/info").code, 200);
}

TEST(ServeurHttp, UnGoutteAGoutteRecoitUn408AuDelaiTotal) {
  auto ecouteur =
      plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale);
  ASSERT_TRUE(ecouteur.ok());
  OptionsServeur options;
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
  for (int i = 0; i < 30 && recu.empty(); ++i) {
    (void)plateforme::ecrireTout(c.valeur(), "G");
    std::array<char, 512> bloc{};
    if (plateforme::attendreLisible(c.valeur(), 100)) {
      const long n = plateforme::lire(c.valeur(), bloc);
      if (n > 0) {
        recu.assign(bloc.data(), static_cast<std::size_t>(n));
      }
    }
  }
  EXPECT_EQ(decouper(recu).code, 408) << recu;
}

TEST_F(DeuxServeurs, LesAbusNeGenentPasUnClientNormal) {
  const std::size_t filsAvant = fils();
  const std::size_t descripteursAvant = descripteurs();
  std::vector<plateforme::Socket> oisifs;
  std::vector<plateforme::Socket> goutteurs;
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
  long pireMs = 0;
  for (int seconde = 0; seconde < 3; ++seconde) {
    for (auto &g : goutteurs) {
      (void)plateforme::ecrireTout(g, "G");
    }
    for (auto &g : goutteursPont) {
      (void)plateforme::ecrireTout(g, "P");
    }
    const auto debut = std::chrono::steady_clock::now();
    const auto r = lan::test::requete(port_, "GET", "/api/wifi/info");
    const auto pont = essai::echangerBrut(
        pont_->port(),
        "POST /__hote/commande HTTP/1.1\r\nHost: 127.0.0.1:" +
            std::to_string(pont_->port()) +
            "\r\nAuthorization: Bearer secret-essai\r\nContent-Length: 19\r\n"
            "\r\n{\"commande\":\"echo\"}");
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
  // No thread was started for any of them.
  EXPECT_EQ(fils(), filsAvant);
  oisifs.clear();
  goutteurs.clear();
  goutteursPont.clear();
  EXPECT_TRUE(attendre([&] { return descripteurs() <= descripteursAvant; }))
      << descripteurs() << " > " << descripteursAvant;
  EXPECT_EQ(fils(), filsAvant);
}

} // namespace
} // namespace kalvor::http::test
