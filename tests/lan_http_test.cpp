// The LAN server's HTTP framing, routing and static files, over real
// loopback sockets.
#include "http/message.h"
#include "http/statique.h"
#include "lan/fichiers_statiques.h"
#include "lan_outils_test.h"

namespace kalvor::lan::test {
namespace {

using namespace kalvor::http;

// Feeds header blocks straight to the parser, without a socket, and compares each field it
// extracts.
TEST(AnalyseEntetes, LitMethodeCheminJetonEtLongueur) {
  struct Cas {
    std::string tete;
    std::string methode, chemin, requete, jeton;
    std::size_t longueur;
  };
  // The rows fix the tolerant side of the parser: header names and the bearer scheme ignore case,
  // spaces around the token are dropped, the last Authorization header wins (t2), and equal
  // repeated lengths are accepted. A length too large for the type saturates at SIZE_MAX instead
  // of wrapping to a small number. The last row has a tab as separator, an empty query and no
  // version.
  const std::vector<Cas> cas = {
      {"GET /a?b=c HTTP/1.1\r\n\r\n", "GET", "/a", "b=c", "", 0},
      {"POST /x HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n\r\n", "POST",
       "/x", "", "", 0},
      {"GET / HTTP/1.1\r\nauthorization:   bearer   abc  \r\n\r\n", "GET", "/",
       "", "abc", 0},
      {"GET / HTTP/1.1\r\nAUTHORIZATION: Bearer t1\r\nAuthorization: Bearer "
       "t2\r\n\r\n",
       "GET", "/", "", "t2", 0},
      {"GET / HTTP/1.1\r\nAuthorization: Bearer\r\n\r\n", "GET", "/", "", "",
       0},
      {"POST / HTTP/1.1\r\nContent-Length: 12\r\ncontent-length: 12\r\n\r\n",
       "POST", "/", "", "", 12},
      // Not clamped: the server compares it with its own cap (413).
      {"POST / HTTP/1.1\r\ncontent-length: 10000000\r\n\r\n", "POST", "/", "",
       "", 10000000},
      {"POST / HTTP/1.1\r\nContent-Length: "
       "99999999999999999999999999999\r\n\r\n",
       "POST", "/", "", "", SIZE_MAX},
      {"PUT\t/t?\r\n\r\n", "PUT", "/t", "", "", 0},
  };
  for (const auto &c : cas) {
    const auto analyse = analyserEntetes(c.tete);
    // get_if gives null when the parser returned something other than a parsed header, and the
    // assertion then stops before the pointer is used.
    const auto *e = std::get_if<EnteteRequete>(&analyse);
    ASSERT_NE(e, nullptr) << c.tete;
    EXPECT_EQ(e->requete.methode, c.methode) << c.tete;
    EXPECT_EQ(e->requete.chemin, c.chemin) << c.tete;
    EXPECT_EQ(e->requete.requete, c.requete) << c.tete;
    EXPECT_EQ(e->requete.jeton, c.jeton) << c.tete;
    EXPECT_EQ(e->longueurCorps, c.longueur) << c.tete;
  }
}

TEST(ReponseHttp, FormatExactEtPhrases) {
  // The body is the text followed by its shared parts, so the length is 2 for "ab" plus 1 for "c",
  // which makes 3.
  EXPECT_EQ(
      serialiserReponse(ReponseHttp{409,
                                    "text/plain",
                                    "ab",
                                    {std::make_shared<const std::string>("c")},
                                    {}},
                        true),
      "HTTP/1.1 409 Conflict\r\nContent-Type: text/plain\r\n"
      "Content-Length: 3\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n\r\nabc");
  EXPECT_EQ(phraseRaison(204), "No Content");
  EXPECT_EQ(phraseRaison(431), "Request Header Fields Too Large");
  // A code without a phrase of its own falls back to the one for 500.
  EXPECT_EQ(phraseRaison(418), "Internal Server Error");
  // The extension is compared without regard to case, and an unknown one gives the generic binary
  // type.
  EXPECT_EQ(typeContenuPour("/a/B.JS"),
            "application/javascript; charset=utf-8");
  EXPECT_EQ(typeContenuPour("/f.woff2"), "font/woff2");
  EXPECT_EQ(typeContenuPour("/x.bin"), "application/octet-stream");
  // Spaces around a cookie are trimmed from its value. The next check shows that the name must
  // match whole: a longer name that starts with it does not count.
  EXPECT_EQ(valeurCookie("a=1; kalvor_jeton=xyz ;b=2", "kalvor_jeton"), "xyz");
  EXPECT_EQ(valeurCookie("kalvor_jetonx=1", "kalvor_jeton"), "");
}

TEST_F(ServeurLanTest, RoutageEtMethodes) {
  // OPTIONS is answered before the path matters: one that names no route still gets 204.
  const auto options = requete(port_, "OPTIONS", "/nimporte/quoi");
  EXPECT_EQ(options.ligneStatut, "HTTP/1.1 204 No Content");
  EXPECT_EQ(options.entetes.at("Content-Length"), "0");
  EXPECT_EQ(options.entetes.at("Content-Type"), "text/plain");
  EXPECT_EQ(options.entetes.size(), 4U); // no cross-origin header

  for (const auto &[methode, chemin] :
       std::vector<std::pair<std::string, std::string>>{
           {"POST", "/index.html"},
           {"DELETE", "/api/wifi/mutate"},
           {"PUT", "/"}}) {
    const auto r = requete(port_, methode, chemin);
    EXPECT_EQ(r.ligneStatut, "HTTP/1.1 405 Method Not Allowed") << chemin;
    EXPECT_EQ(r.corps, "Method Not Allowed");
  }
  // A GET on a POST-only API path is an interface route.
  const auto page = requete(port_, "GET", "/api/wifi/mutate");
  EXPECT_EQ(page.code, 200);
  // The page held in memory does not contain this text, so finding it shows that the server
  // inserted its marker.
  EXPECT_NE(page.corps.find("kalvor-wifi-host"), std::string::npos);

  const auto get = requete(port_, "GET", "/api/wifi/info");
  const auto head = requete(port_, "HEAD", "/assets/app.js");
  EXPECT_EQ(head.code, 200);
  // HEAD announces the length GET would send, the 15 bytes of "console.log(1);", while the body
  // stays empty.
  EXPECT_EQ(head.entetes.at("Content-Length"), "15");
  EXPECT_EQ(head.corps, "");
  EXPECT_EQ(head.entetes.at("Content-Type"),
            "application/javascript; charset=utf-8");
  // Members in name order on the wire.
  EXPECT_EQ(get.corps, R"({"app_nom":"KALVOR Quorvane","app_version":"2.1.0",)"
                       R"("mode_principal":true,"revision":2,)"
                       R"("structure_nom":"FC Quartier"})");
  EXPECT_EQ(get.entetes.at("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(get.entetes.at("Cache-Control"), "no-store");
  // requete sends no Connection header, and an HTTP/1.1 connection then stays open.
  EXPECT_EQ(get.entetes.at("Connection"), "keep-alive");
}

TEST_F(ServeurLanTest, JetonLuDansLEnteteAuthorization) {
  const auto r = connexion(port_, json{{"identifiant", "alice"},
                                       {"pin_hash_hex", PIN_ALICE},
                                       {"mot_de_passe_hash_hex", MDP_ALICE}}
                                      .dump());
  const std::string jeton = r.enJson()["token"];
  // Writes the header line as given, because requete can only produce the usual Bearer form.
  const auto lire = [&](const std::string &entete) {
    return decouper(envoyerBrut(port_, "GET /api/wifi/snapshot HTTP/1.1\r\n"
                                       "Host: 127.0.0.1:" +
                                           std::to_string(port_) + "\r\n" +
                                           entete + "\r\n\r\n"));
  };
  EXPECT_EQ(lire("authorization:   bearer   " + jeton + "  ").code, 200);
  // The token itself is valid here. Under another scheme it is not read at all, so the answer is
  // the one for a missing token.
  const auto basique = lire("Authorization: Basic " + jeton);
  EXPECT_EQ(basique.code, 401);
  EXPECT_EQ(basique.enJson()["erreur"], "Jeton de session manquant.");
}

TEST_F(ServeurLanTest, FichiersStatiquesEtMarqueur) {
  // These files exist on disk only, so they go through the fixture's fallback to the dist folder
  // rather than its in-memory map.
  std::filesystem::create_directories(dossier_ / "dist" / "medias");
  {
    std::ofstream(dossier_ / "dist" / "medias" / "logo.png") << "PNG";
    // The file really exists just outside dist, so the 404 answers below come from the refusal to
    // leave the root and not from a missing target.
    std::ofstream(dossier_ / "secret.txt") << "secret";
  }
  // The link lies inside dist but resolves outside it, which a check on the text of the path alone
  // would not notice.
  std::filesystem::create_symlink(dossier_ / "secret.txt",
                                  dossier_ / "dist" / "lien.txt");
  const std::string pageMarquee = std::string("<html><head><title>K</title>") +
                                  std::string(MARQUEUR_HOTE_WIFI) +
                                  "</head><body></body></html>";
  struct Cas {
    std::string cible;
    int code;
    std::string corps; // "" : not checked
  };
  // A path whose last segment has no extension is an interface route and gets the index page; with
  // an extension it must name a file or the answer is 404. Only the last segment counts, so the
  // dot in /v1.2/page does not make it a file. The query is ignored and names are case sensitive.
  const std::vector<Cas> cas = {
      {"/", 200, pageMarquee},
      {"/rejoindre-equipe?invite=123456", 200, pageMarquee},
      {"/rejoindre-equipe/x.js", 404, "Not Found"},
      {"/module/joueurs", 200, pageMarquee},
      {"/v1.2/page", 200, pageMarquee},
      {"/favicon.svg", 200, "<svg/>"},
      {"//assets/app.js", 200, "console.log(1);"},
      {"/medias/logo.png", 200, "PNG"},
      {"/absent.js", 404, "Not Found"},
      {"/Favicon.svg", 404, "Not Found"},
      {"/../secret.txt", 404, "Not Found"},
      {"/medias/../../secret.txt", 404, "Not Found"},
      {"/..%2fsecret.txt", 404, "Not Found"},
      {"/lien.txt", 404, "Not Found"},
      {"/medias\\..\\..\\secret.txt", 404, "Not Found"},
  };
  for (const auto &c : cas) {
    const auto r = requete(port_, "GET", c.cible);
    EXPECT_EQ(r.code, c.code) << c.cible;
    if (!c.corps.empty()) {
      EXPECT_EQ(r.corps, c.corps) << c.cible;
    }
  }
  EXPECT_EQ(
      requete(port_, "GET", "/medias/logo.png").entetes.at("Content-Type"),
      "image/png");

  // Without a closing head tag the marker goes in front of the page, and the invalid byte ff
  // becomes the UTF-8 replacement character, EF BF BD.
  embarques_["/index.html"] = "pas de tete \xff";
  EXPECT_EQ(requete(port_, "GET", "/").corps,
            std::string(MARQUEUR_HOTE_WIFI) + "pas de tete \xEF\xBF\xBD");
  // Once the entry is erased the reader looks in dist, which holds no index.html either.
  embarques_.erase("/index.html");
  const auto absent = requete(port_, "GET", "/");
  EXPECT_EQ(absent.code, 404);
  EXPECT_EQ(absent.corps, "index.html introuvable");
}

TEST_F(ServeurLanTest, PortsPrisPuisPortChoisiParLeSysteme) {
  // Ten listeners hold the requested port and the nine after it.
  std::vector<plateforme::Socket> pris;
  std::uint16_t base = 0;
  // Looks for ten free ports in a row. A busy port ends the inner loop with fewer than ten
  // sockets, and the next try releases them and draws another base.
  for (int essai = 0; essai < 50 && pris.size() < 10; ++essai) {
    pris.clear();
    // The base lies between 20000 and 59999, so base + 9 is at most 60008 and stays within the
    // port range.
    base = static_cast<std::uint16_t>(20000 + (std::random_device()() % 40000));
    for (int i = 0; i < 10; ++i) {
      auto l =
          plateforme::lierEcouteurTcp(static_cast<std::uint16_t>(base + i));
      if (!l.ok()) {
        break;
      }
      pris.push_back(std::move(l).valeur());
    }
  }
  ASSERT_EQ(pris.size(), 10U);
  OptionsServiceLan options;
  options.sondesAdresse = {"169.254.1.1:80"};
  ServiceLan autre(std::move(options));
  // The snapshot text is not JSON on purpose: the service must start all the same.
  auto statut = autre.demarrer(base, "pas du json");
  ASSERT_TRUE(statut.ok()) << statut.erreur();
  const auto etat = json::parse(statut.valeur());
  const auto port = etat["port"].get<int>();
  // The ten held ports are base to base + 9, so any other port shows that the service went past
  // its own series of attempts.
  EXPECT_TRUE(port < base || port > base + 9);
  EXPECT_EQ(etat["url_base"], "http://" + etat["ip"].get<std::string>() + ":" +
                                  std::to_string(port));
  EXPECT_EQ(
      requete(static_cast<std::uint16_t>(port), "GET", "/api/wifi/info").code,
      200);
  autre.arreter();
  const auto arrete = json::parse(autre.etat());
  EXPECT_FALSE(arrete["actif"].get<bool>());
  EXPECT_EQ(arrete["url_base"], "");
  // Stopping clears the address but leaves the revision as it was.
  EXPECT_EQ(arrete["revision"], etat["revision"]);
}

} // namespace
} // namespace kalvor::lan::test
