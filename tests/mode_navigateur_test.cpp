/*
 * Starts a ServeurNavigateur on a loopback port and talks to it in hand-written HTTP/1.1 text, so
 * that the exact status, headers and body can be checked. The fixture owns the command table, two
 * thread pools, the dispatcher that joins them and the server; a request passes the host check,
 * then the token and origin checks, and only then reaches a command. A test must call demarrer
 * first, because the port, and so the Host header, is known only once the server runs. Refusals
 * are checked as closely as successes, some of them on a raw socket that never sends the body it
 * announces.
 */
#include "http_brut.h"
#include "main/mode_navigateur.h"
#include "platform/socket.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace kalvor {
namespace {

namespace fs = std::filesystem;
using essai::codeStatut;
using essai::corps;

// The server is started with this value, and the tests both present it (cookie, bearer, link) and
// search answers for it to prove that it does not leak.
constexpr const char *JETON = "jeton-essai-0123";
// Header fragments end with their own CRLF, since the tests join them by plain concatenation.
constexpr const char *JSON = "Content-Type: application/json\r\n";

// Members are destroyed in reverse order of declaration: the server goes first, then the
// dispatcher, the pools and the table it was built from. Keep that order when adding a member.
class ModeNavigateur : public ::testing::Test {
protected:
  // Returns void because ASSERT_TRUE can only be used in a function that returns nothing. Without
  // an argument the server uses a default SourceWeb; one test passes a folder instead.
  void demarrer(SourceWeb source = {}) {
    // The handler reads a["valeur"] without a check of its own: the declared argument list makes
    // the table refuse a call that lacks it, as RefusesEtErreursDeCommande shows.
    table_.enregistrer("echo", {{{"valeur", TypeArgument::Texte}},
                                FilExecution::Ui,
                                [](const nlohmann::json &a) {
                                  return ReponseCommande::succes(a["valeur"]);
                                }});
    // Takes the other execution path, the task pool, and always fails, so that an error coming
    // back from there can be observed.
    table_.enregistrer("lente",
                       {{}, FilExecution::Tache, [](const nlohmann::json &) {
                          return ReponseCommande::echec("refus tâche");
                        }});
    OptionsNavigateur options;
    options.jeton = JETON;
    options.source = std::move(source);
    auto serveur =
        ServeurNavigateur::demarrer(std::move(options), repartiteur_);
    ASSERT_TRUE(serveur.ok()) << serveur.erreur();
    serveur_ = std::move(serveur).valeur();
  }

  // The port is part of the value on purpose: RefuseUnHoteEtranger shows that the bare address is
  // answered with 421.
  std::string hote() const {
    return "127.0.0.1:" + std::to_string(serveur_->port());
  }

  // The extra headers must be empty or whole lines ending in CRLF, because Content-Length is glued
  // on right after them. That header is sent even for a GET, as "Content-Length: 0", and always
  // matches the body; a test that needs a false length must write to a socket itself.
  std::string requete(const std::string &methode, const std::string &chemin,
                      const std::string &entetes = "",
                      const std::string &contenu = "") {
    return essai::echangerBrut(
        serveur_->port(),
        methode + " " + chemin + " HTTP/1.1\r\nHost: " + hote() + "\r\n" +
            entetes + "Content-Length: " + std::to_string(contenu.size()) +
            "\r\n\r\n" + contenu);
  }

  // An empty authorisation leaves the header out altogether rather than sending it with no value,
  // so the case with no credentials is tested as such.
  std::string commande(const nlohmann::json &appel,
                       const std::string &autorisation) {
    return requete("POST", "/__hote/commande",
                   std::string(JSON) +
                       (autorisation.empty()
                            ? ""
                            : "Authorization: " + autorisation + "\r\n"),
                   appel.dump());
  }

  TableCommandes table_;
  PoolTravail filUi_{1};
  PoolTravail taches_{2};
  // Its initialiser uses table_, filUi_ and taches_, so it has to be declared after them. Ui
  // commands are posted to filUi_ through the lambda, Tache commands go to taches_.
  Repartiteur repartiteur_{
      table_,
      [this](std::function<void()> f) { filUi_.soumettre(std::move(f)); },
      taches_};
  // Empty until demarrer has run; hote and requete dereference it.
  std::unique_ptr<ServeurNavigateur> serveur_;
};

TEST_F(ModeNavigateur, LaPageCarrieeContientPolitiqueEtPontSansSecret) {
  demarrer();
  const std::string cookie =
      std::string("Cookie: kalvor_jeton=") + JETON + "\r\n";
  // The root, a route that exists only inside the page, and the file's own name all have to give
  // the same page.
  for (const char *chemin : {"/", "/module/joueurs", "/index.html"}) {
    auto reponse = requete("GET", chemin, cookie);
    EXPECT_EQ(codeStatut(reponse), 200) << chemin;
    EXPECT_NE(reponse.find("Content-Security-Policy: default-src 'self'"),
              std::string::npos);
    auto page = corps(reponse);
    EXPECT_NE(page.find("http-equiv=\"Content-Security-Policy\""),
              std::string::npos);
    EXPECT_NE(page.find("__KALVOR_HOTE__"), std::string::npos);
    // The page's scripts may learn that a host is there, but the token must stay in the cookie,
    // which is HttpOnly.
    EXPECT_EQ(page.find(JETON), std::string::npos);
    // The bridge is defined before the page's own scripts run.
    EXPECT_LT(page.find("__KALVOR_HOTE__"), page.find("<script type"));
  }
}

TEST_F(ModeNavigateur, LeLienImprimeEchangeLeSecretContreUnCookie) {
  demarrer();
  // Without the cookie: a short French page, and no secret anywhere.
  const auto sans = requete("GET", "/");
  EXPECT_EQ(codeStatut(sans), 401);
  EXPECT_NE(corps(sans).find("KALVOR_URL="), std::string::npos);
  EXPECT_EQ(sans.find(JETON), std::string::npos);
  // A wrong token in the link must not earn a cookie.
  EXPECT_EQ(requete("GET", "/?jeton=faux").find("Set-Cookie"),
            std::string::npos);

  // The right token is answered with a redirect to the bare root, so the browser's next address no
  // longer carries it.
  const auto lien = requete("GET", std::string("/?jeton=") + JETON);
  EXPECT_EQ(codeStatut(lien), 303);
  EXPECT_NE(lien.find("\r\nLocation: /\r\n"), std::string::npos);
  // The leading and trailing CRLF make this match the whole header line: one attribute more, less
  // or in another order fails the test.
  EXPECT_NE(lien.find(std::string("\r\nSet-Cookie: kalvor_jeton=") + JETON +
                      "; Path=/; HttpOnly; SameSite=Strict\r\n"),
            std::string::npos);
  // The cookie alone opens the command route, as the page uses it: from
  // its own origin, with a JSON body.
  const auto appel =
      requete("POST", "/__hote/commande",
              std::string("Cookie: autre=1; kalvor_jeton=") + JETON +
                  "\r\nOrigin: http://" + hote() + "\r\n" + JSON,
              R"({"commande":"echo","arguments":{"valeur":"ok"}})");
  EXPECT_EQ(codeStatut(appel), 200) << appel;
  EXPECT_EQ(nlohmann::json::parse(corps(appel))["resultat"], "ok");
}

TEST_F(ModeNavigateur, JsonTropProfondRefuseEtHoteVivant) {
  demarrer();
  const std::string bon =
      std::string("Authorization: Bearer ") + JETON + "\r\n";
  // The text is well-formed JSON, so only its depth of 100000 arrays can explain the 400.
  const std::string profond = R"({"commande":"echo","arguments":)" +
                              std::string(100000, '[') +
                              std::string(100000, ']') + "}";
  EXPECT_EQ(
      codeStatut(requete("POST", "/__hote/commande", bon + JSON, profond)),
      400);
  // The server lives in the test's own process, so a stack overflow in the parser would end the
  // run. A normal call that still works shows the host survived.
  EXPECT_EQ(codeStatut(commande(
                {{"commande", "echo"}, {"arguments", {{"valeur", "v"}}}},
                std::string("Bearer ") + JETON)),
            200);
}

TEST_F(ModeNavigateur, CorpsSansJetonRefuseAvantLecture) {
  demarrer();
  // A raw socket is needed here because requete always sends as many bytes as it announces.
  auto connexion = plateforme::connecterBoucleLocale(serveur_->port());
  ASSERT_TRUE(connexion.ok());
  const plateforme::Socket &c = connexion.valeur();
  (void)plateforme::configurerConnexion(c, 5000, 5000);
  ASSERT_TRUE(plateforme::ecrireTout(
      c, "POST /__hote/commande HTTP/1.1\r\nHost: " + hote() +
             "\r\nContent-Length: 100663296\r\n\r\n"));
  // The answer comes on the head alone: no byte of the 96 MiB was needed.
  std::array<char, 4096> bloc{};
  // One read is enough, as only the status at the start of the answer is looked at.
  const long n = plateforme::lire(c, bloc);
  ASSERT_GT(n, 0);
  EXPECT_EQ(codeStatut(std::string(bloc.data(), static_cast<std::size_t>(n))),
            401);
}

TEST_F(ModeNavigateur, LaRouteExigeLeSecret) {
  demarrer();
  const nlohmann::json appel = {{"commande", "echo"},
                                {"arguments", {{"valeur", "bonjour"}}}};
  struct Cas {
    std::string autorisation;
    int statut;
  };
  // The refusals cover no header, a wrong token, the right token under another scheme, and the
  // right token with one character more, which a comparison of prefixes would let through.
  for (const auto &cas :
       std::vector<Cas>{{"", 401},
                        {"Bearer mauvais", 401},
                        {std::string("Basic ") + JETON, 401},
                        {std::string("Bearer ") + JETON + "x", 401},
                        {std::string("Bearer ") + JETON, 200}}) {
    auto reponse = commande(appel, cas.autorisation);
    EXPECT_EQ(codeStatut(reponse), cas.statut) << cas.autorisation;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which the
    // next check reports with the full answer. Refusals must therefore be JSON too.
    auto json = nlohmann::json::parse(corps(reponse), nullptr, false);
    ASSERT_TRUE(json.is_object()) << reponse;
    EXPECT_EQ(json["ok"], cas.statut == 200);
    if (cas.statut == 200) {
      EXPECT_EQ(json["resultat"], "bonjour");
    }
  }
}

TEST_F(ModeNavigateur, RefusesEtErreursDeCommande) {
  demarrer();
  const std::string bon = std::string("Bearer ") + JETON;
  // These errors are read from the body: the envelope carries ok and the text meant for the page.
  auto inconnue =
      nlohmann::json::parse(corps(commande({{"commande", "nulle_part"}}, bon)));
  EXPECT_EQ(inconnue["ok"], false);
  EXPECT_EQ(inconnue["erreur"], "Commande inconnue : nulle_part.");
  auto sansArgument =
      nlohmann::json::parse(corps(commande({{"commande", "echo"}}, bon)));
  EXPECT_EQ(sansArgument["erreur"], "Argument manquant : valeur.");
  auto tache =
      nlohmann::json::parse(corps(commande({{"commande", "lente"}}, bon)));
  EXPECT_EQ(tache["erreur"], "refus tâche");
  // Written by hand because commande serialises a JSON value and so cannot send broken text.
  auto illisible =
      requete("POST", "/__hote/commande",
              "Authorization: " + bon + "\r\n" + JSON, "{pas du json");
  EXPECT_EQ(codeStatut(illisible), 400);
}

TEST_F(ModeNavigateur, RefuseUnHoteEtranger) {
  demarrer();
  const std::string port = std::to_string(serveur_->port());
  // In turn: a foreign name with the right port, the right address with a wrong port, no Host at
  // all, and the address without its port.
  for (const std::string &entete :
       std::vector<std::string>{"Host: evil.example:" + port,
                                "Host: 127.0.0.1:1", "", "Host: 127.0.0.1"}) {
    // Goes round requete, which would add a correct Host of its own.
    auto reponse = essai::echangerBrut(
        serveur_->port(), "GET / HTTP/1.1\r\n" +
                              (entete.empty() ? "" : entete + "\r\n") + "\r\n");
    EXPECT_EQ(codeStatut(reponse), 421) << entete;
    EXPECT_NE(reponse.find("421 Misdirected Request"), std::string::npos);
    EXPECT_EQ(corps(reponse).find(JETON), std::string::npos);
  }
  // The 404 proves that localhost passed the host check, since a refused host gets 421 whatever
  // the path.
  auto local = essai::echangerBrut(
      serveur_->port(),
      "GET /assets/absent.js HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n");
  EXPECT_EQ(codeStatut(local), 404);
}

// What a page of another program on 127.0.0.1 can make a browser send:
// the cookie rides along, so only the origin, the fetch metadata and the
// content type tell the bridge's own page apart. Each refusal comes on the
// head, before the body is read.
TEST_F(ModeNavigateur, SeuleSaPropreOrigineEnvoieDesCommandes) {
  demarrer();
  const std::string port = std::to_string(serveur_->port());
  const std::string cookie =
      std::string("Cookie: kalvor_jeton=") + JETON + "\r\n";
  const std::string bearer =
      std::string("Authorization: Bearer ") + JETON + "\r\n";
  const std::string texte = "Content-Type: text/plain;charset=UTF-8\r\n";
  struct Cas {
    std::string entetes;
    int statut;
  };
  // With the cookie, an accepted call needs its own origin or Sec-Fetch-Site: same-origin. The
  // bearer passes without either, yet a foreign Origin refuses it as well, and both need the JSON
  // content type.
  const std::vector<Cas> cas = {
      {cookie + "Origin: http://127.0.0.1:" + port + "\r\n" + JSON, 200},
      {cookie + "Origin: http://localhost:" + port + "\r\n" +
           "Content-Type: application/json; charset=utf-8\r\n",
       200},
      {cookie + "Sec-Fetch-Site: same-origin\r\n" + JSON, 200},
      {bearer + JSON, 200},
      // Another loopback port, the opaque origin of a sandboxed frame,
      // another site.
      {cookie + "Origin: http://127.0.0.1:1\r\n" + JSON, 403},
      {cookie + "Origin: null\r\n" + JSON, 403},
      {cookie + "Origin: http://evil.example\r\n" + JSON, 403},
      {bearer + "Origin: http://127.0.0.1:1\r\n" + JSON, 403},
      {cookie + "Sec-Fetch-Site: same-site\r\n" + JSON, 403},
      {cookie + "Sec-Fetch-Site: cross-site\r\n" + JSON, 403},
      // No metadata at all: no browser, so the cookie is not enough.
      {cookie + JSON, 403},
      // The no-cors forgery: the right origin cannot be faked, and the
      // content types a page may send without a preflight are refused.
      {cookie + "Origin: http://127.0.0.1:" + port + "\r\n" + texte, 403},
      {cookie + "Sec-Fetch-Site: same-origin\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\n",
       403},
      {bearer, 403},
  };
  const std::string appel = R"({"commande":"echo","arguments":{"valeur":"v"}})";
  for (const auto &c : cas) {
    const auto reponse = requete("POST", "/__hote/commande", c.entetes, appel);
    EXPECT_EQ(codeStatut(reponse), c.statut) << c.entetes;
    // The first exchange sent its whole body, so it cannot show when the refusal was decided. This
    // second one announces 1000000 bytes and sends none, and still has to get its 403.
    if (c.statut == 403) {
      // Refused on the head: a body announced but never sent is not awaited.
      auto connexion = plateforme::connecterBoucleLocale(serveur_->port());
      ASSERT_TRUE(connexion.ok());
      (void)plateforme::configurerConnexion(connexion.valeur(), 5000, 5000);
      ASSERT_TRUE(plateforme::ecrireTout(
          connexion.valeur(),
          "POST /__hote/commande HTTP/1.1\r\nHost: " + hote() + "\r\n" +
              c.entetes + "Content-Length: 1000000\r\n\r\n"));
      std::array<char, 4096> bloc{};
      const long n = plateforme::lire(connexion.valeur(), bloc);
      ASSERT_GT(n, 0);
      EXPECT_EQ(
          codeStatut(std::string(bloc.data(), static_cast<std::size_t>(n))),
          403);
    }
  }
}

TEST_F(ModeNavigateur, DossierDeDeveloppementSansEvasion) {
  // The seed can be the same from one run to the next, so leftovers are removed before the folder
  // is built.
  const fs::path base =
      fs::temp_directory_path() /
      ("kalvor-nav-" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(base);
  fs::create_directories(base / "web" / "assets");
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // the server starts.
  std::ofstream(base / "web" / "index.html")
      << "<html><head><title>t</title></head><body></body></html>";
  std::ofstream(base / "web" / "assets" / "a.css") << "body{}";
  // Lies beside the web folder, not in it: this is the file the escapes below aim at.
  std::ofstream(base / "secret.txt") << "secret";
  // Windows lets only administrators or developer mode make symbolic links
  // (and Wine makes none): the escape through a link is checked where one
  // can be made.
  std::error_code lien;
  // The overload with an error code does not throw; a set code means no link was made, and the
  // link case is then left out.
  fs::create_symlink(base / "secret.txt", base / "web" / "fuite.txt", lien);
  demarrer(SourceWeb(base / "web"));

  auto page = requete("GET", "/",
                      std::string("Cookie: kalvor_jeton=") + JETON + "\r\n");
  EXPECT_EQ(codeStatut(page), 200);
  // The file on disk has no policy, so finding one in the body shows it was added while serving.
  EXPECT_NE(corps(page).find("Content-Security-Policy"), std::string::npos);
  // Sent without a cookie: assets need no token, unlike the page.
  auto css = requete("GET", "/assets/a.css");
  EXPECT_EQ(codeStatut(css), 200);
  EXPECT_NE(css.find("Content-Type: text/css; charset=utf-8"),
            std::string::npos);
  EXPECT_EQ(corps(css), "body{}");
  // From the web folder, "/../secret.txt" and "/assets/../../secret.txt" both lead to the secret.
  // requete sends the dots as they are, where a browser would resolve them first.
  std::vector<const char *> refuses = {
      "/../secret.txt", "/assets/../../secret.txt", "/absent.js"};
  if (!lien) {
    refuses.push_back("/fuite.txt");
  }
  for (const char *chemin : refuses) {
    EXPECT_EQ(codeStatut(requete("GET", chemin)), 404) << chemin;
  }
  EXPECT_EQ(codeStatut(requete("DELETE", "/index.html")), 405);
  fs::remove_all(base);
}

} // namespace
} // namespace kalvor
