/*
 * Runs the update service against small HTTP servers inside the test process, and once against an
 * openssl TLS server, instead of real update addresses. A download follows redirects within the
 * allowed prefixes, lands in the updates folder, is checked against its digest and the system's
 * package signature, and is then handed to an installer or an opener. Shell scripts play those two
 * programs and write down their arguments, which is how the tests learn what was started. A server
 * must exist before its service is configured, because the allowed prefixes contain its port.
 */
#include "platform/paquet_systeme.h"
#include "platform/socket.h"
#include "update/service_maj.h"
#include "update/sha256.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace kalvor::maj {
namespace {

namespace fs = std::filesystem;

// A package of this system: its leading bytes, then noise.
std::string installeur(std::size_t taille) {
  // The signature comes first and is never cut: a size smaller than it returns the signature
  // alone.
  std::string octets(plateforme::paquetSysteme().signature);
  // The fixed seed gives the same bytes on every call, so a digest computed in one place fits a
  // package built in another.
  std::mt19937 g(7);
  while (octets.size() < taille) {
    octets.push_back(static_cast<char>(g()));
  }
  return octets;
}

// A small HTTP server of the test on loopback: path -> (status, extra
// headers, body).
class ServeurEssai {
public:
  // The headers must be empty or whole lines ending in CRLF, since they are placed between
  // Content-Length and Connection.
  struct Reponse {
    int statut;
    std::string entetes;
    std::string corps;
    // When set, only this many body bytes are sent, then the connection
    // stays open and silent: a server that stalls mid-transfer.
    std::size_t octetsAvantBlocage = 0;
  };
  // Binds port 0, lets the system choose a free one, and reads it back into port_. The listener
  // accepts connections before the constructor returns, so a test can connect at once.
  explicit ServeurEssai(std::map<std::string, Reponse> routes)
      : routes_(std::move(routes)),
        ecouteur_(
            plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale)
                .valeur()),
        port_(plateforme::portLocal(ecouteur_).valeur()) {
    (void)plateforme::rendreNonBloquant(ecouteur_);
    // Started in the body, once every member is initialised, because the loop uses the listener,
    // the routes, the flag and the counter straight away.
    fil_ = std::thread([this] {
      while (actif_) {
        auto a = plateforme::accepter(ecouteur_);
        // The listener does not block, so with no client the loop waits a moment and looks at
        // actif_ again. A blocking accept would leave the destructor stuck in join.
        if (a.issue != plateforme::IssueAccept::Connexion) {
          (void)plateforme::attendreLisible(ecouteur_, 50);
          continue;
        }
        const plateforme::Socket &c = a.connexion;
        (void)plateforme::configurerConnexion(c, 5000, 5000);
        std::string requete;
        std::array<char, 4096> tampon{};
        // A request may arrive in pieces; the blank line marks the end of its head. Bodies are not
        // read, as the routes depend on the path alone.
        while (requete.find("\r\n\r\n") == std::string::npos) {
          const long lu = plateforme::lire(c, tampon);
          if (lu <= 0) {
            break;
          }
          requete.append(tampon.data(), static_cast<std::size_t>(lu));
        }
        // Counted before the route is looked up, so a request for an unknown path counts too.
        ++requetes_;
        // For "GET /m/ok HTTP/1.1" the first space is at 3 and the next at 9, so the path is the 5
        // characters from 4. Without a space, npos + 1 wraps to 0, the whole text is taken as the
        // path and the answer is 404.
        auto debut = requete.find(' ') + 1;
        auto chemin = requete.substr(debut, requete.find(' ', debut) - debut);
        auto it = routes_.find(chemin);
        Reponse r =
            it == routes_.end() ? Reponse{404, "", "absent"} : it->second;
        // Announces the full body even when only part of it will be sent; that is what keeps a
        // client waiting on a stalled route.
        const std::string entete =
            "HTTP/1.1 " + std::to_string(r.statut) +
            " X\r\nContent-Length: " + std::to_string(r.corps.size()) + "\r\n" +
            r.entetes + "Connection: close\r\n\r\n";
        if (r.octetsAvantBlocage == 0) {
          (void)plateforme::ecrireTout(c, entete + r.corps);
          continue;
        }
        (void)plateforme::ecrireTout(
            c, entete + r.corps.substr(0, r.octetsAvantBlocage));
        // Holds the connection open until the destructor runs. There is one thread, so no other
        // request is served from here on.
        while (actif_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  // The flag must fall before join, since both loops end only on it.
  ~ServeurEssai() {
    actif_ = false;
    fil_.join();
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }
  int requetes() const { return requetes_; }

private:
  // Read by the server thread without a lock, which holds because nothing changes the map after
  // construction.
  std::map<std::string, Reponse> routes_;
  // Must stay before port_, which is initialised from it.
  plateforme::Socket ecouteur_;
  std::uint16_t port_;
  // Shared by the test thread and the server thread, as is the counter below, hence the atomics.
  std::atomic<bool> actif_{true};
  std::atomic<int> requetes_{0};
  std::thread fil_;
};

class ServiceMajEssai : public ::testing::Test {
protected:
  // Gives each test its own folder, named by a random number so that parallel runs do not meet,
  // and an opener script that writes its arguments to lance.txt, one per line. The mere presence
  // of that file thus shows that the opener was run.
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("kalvor-maj-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_);
    const fs::path script = base_ / "ouvreur.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \""
                          << (base_ / "lance.txt").string() << "\"\n";
    // The script is started as a program, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    ouvreur_ = script.string();
  }
  void TearDown() override { fs::remove_all(base_); }

  // Manifests are allowed only under /m/ and downloads only under /d/; any other path of the same
  // server stands for a forbidden destination. The folder callback captures the fixture, so the
  // service must not outlive it.
  ServiceMaj service(const ServeurEssai &serveur,
                     std::string curl = "curl") const {
    ConfigurationMaj c;
    c.prefixesManifeste = {serveur.base() + "/m/"};
    c.prefixesTelechargement = {serveur.base() + "/d/"};
    c.programmeCurl = std::move(curl);
    c.ouvreur = ouvreur_;
    c.dossierMaj = [this] { return base_ / "KALVOR" / "updates"; };
    return ServiceMaj(std::move(c));
  }

  fs::path dossierMaj() const { return base_ / "KALVOR" / "updates"; }
  // Counts whatever is left in the updates folder, partial files included. The folder may not have
  // been created yet, which counts as zero.
  std::size_t fichiersLaisses() const {
    if (!fs::exists(dossierMaj())) {
      return 0;
    }
    return static_cast<std::size_t>(std::distance(
        fs::directory_iterator(dossierMaj()), fs::directory_iterator()));
  }

  fs::path base_;
  std::string ouvreur_;
};

TEST_F(ServiceMajEssai, Manifeste) {
  ServeurEssai serveur({
      {"/m/ok", {200, "", "{\"version\":\"2.2.0\"}\n"}},
      {"/m/redirige", {302, "Location: /m/ok\r\n", ""}},
      {"/m/deux-sauts", {307, "Location: /m/redirige\r\n", ""}},
      {"/m/dehors", {302, "Location: /m/redirige-dehors\r\n", ""}},
      {"/m/redirige-dehors", {302, "Location: /ailleurs/m\r\n", ""}},
      {"/ailleurs/m", {200, "", "{\"piege\":true}"}},
      {"/m/panne", {500, "", "erreur serveur"}},
  });
  auto s = service(serveur);
  struct Cas {
    std::string chemin;
    int statut;
    std::string corps;
  };
  // "/m/deux-sauts" goes through "/m/redirige" to "/m/ok". The served manifest ends with a newline
  // that the answer no longer has. A 500 is still a successful check: the status travels in the
  // JSON and the caller judges it.
  for (const auto &cas : std::vector<Cas>{
           {"/m/ok", 200, "{\"version\":\"2.2.0\"}"},
           {"/m/redirige", 200, "{\"version\":\"2.2.0\"}"},
           {"/m/deux-sauts", 200, "{\"version\":\"2.2.0\"}"},
           {"/m/panne", 500, "erreur serveur"},
       }) {
    auto r = s.verifierManifeste(serveur.base() + cas.chemin);
    ASSERT_TRUE(r.ok()) << r.erreur();
    auto json = nlohmann::json::parse(r.valeur());
    EXPECT_EQ(json["status"], cas.statut) << cas.chemin;
    EXPECT_EQ(json["body"], cas.corps) << cas.chemin;
    EXPECT_EQ(json["error"], "");
  }
  // A redirect out of the allowed addresses, even at the second hop, is
  // never followed.
  const int avant = serveur.requetes();
  auto dehors = nlohmann::json::parse(
      s.verifierManifeste(serveur.base() + "/m/dehors").valeur());
  EXPECT_EQ(dehors["status"], 0);
  EXPECT_EQ(dehors["body"], "");
  EXPECT_EQ(dehors["error"],
            "Redirection vers une destination non autorisée (UNI-33).");
  // Two requests are "/m/dehors" and "/m/redirige-dehors", both allowed. A third would mean that
  // "/ailleurs/m" had been fetched, even if its body was then dropped.
  EXPECT_EQ(serveur.requetes(), avant + 2);
}

TEST_F(ServiceMajEssai, ManifesteRefuseOuCurlAbsent) {
  ServeurEssai serveur({});
  // Another host, the right server under the download prefix, and the right address on another
  // port.
  for (const std::string &url :
       {std::string("https://autre.example/m/ok"), serveur.base() + "/d/ok",
        std::string("http://127.0.0.1:1/m/ok")}) {
    auto r = service(serveur).verifierManifeste(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.erreur(), "Destination manifeste non autorisée (UNI-33).");
  }
  // The address is checked before anything is sent, so the server has seen no request at all.
  EXPECT_EQ(serveur.requetes(), 0);

  // A program that cannot be started does not make the call fail: it returns a JSON answer with
  // status 0, an empty body and the reason in "error".
  auto absent = service(serveur, "kalvor-curl-absent")
                    .verifierManifeste(serveur.base() + "/m/ok");
  ASSERT_TRUE(absent.ok());
  auto json = nlohmann::json::parse(absent.valeur());
  EXPECT_EQ(json["status"], 0);
  EXPECT_EQ(json["body"], "");
  // rfind with position 0 only looks at the start, so this tests a prefix and leaves the system's
  // own wording free.
  EXPECT_EQ(json["error"].get<std::string>().rfind("\nkalvor-curl-absent: ", 0),
            0u);

  // Nothing listens on the server's port once it is gone: curl fails.
  auto panne = service(serveur).verifierManifeste(serveur.base() + "/m/");
  ASSERT_TRUE(panne.ok());
}

TEST_F(ServiceMajEssai, TelechargementRefuse) {
  const std::string bon = installeur(4096);
  ServeurEssai serveur({
      {"/d/petit", {200, "", installeur(500)}},
      {"/d/html", {200, "", "<html>" + std::string(2000, ' ') + "</html>"}},
      {"/d/bon", {200, "", bon}},
      {"/d/vers-dehors", {302, "Location: /d/relais\r\n", ""}},
      {"/d/relais", {302, "Location: /x/bon\r\n", ""}},
      {"/x/bon", {200, "", bon}},
  });
  auto s = service(serveur);
  // The digest of the good package, also given for the wrong ones, so that an otherwise valid
  // request reaches the check being tested.
  const std::string juste = sha256Hex(bon);
  struct Cas {
    std::string url;
    std::string empreinte;
    std::string erreur;
  };
  const std::string controle = "Contrôle SHA-256 refusé : fichier supprimé "
                               "automatiquement. Vos données sont intactes.";
  // substr(1) leaves 63 digits, refused for its form, while 64 zeros have the right form and fail
  // only against the file. "/d/vers-dehors" ends at the good package with the good digest, so
  // nothing but the address of the second hop can refuse it.
  for (const auto &cas : std::vector<Cas>{
           {"https://autre.example/d/bon", juste,
            "Destination de téléchargement non autorisée (UNI-33)."},
           {serveur.base() + "/d/bon", juste.substr(1),
            "Empreinte SHA-256 attendue invalide."},
           {serveur.base() + "/d/absent", juste,
            "Téléchargement interrompu. Appuyez sur Réessayer."},
           {serveur.base() + "/d/petit", juste, controle},
           {serveur.base() + "/d/html", juste, controle},
           {serveur.base() + "/d/bon", std::string(64, '0'), controle},
           {serveur.base() + "/d/vers-dehors", juste,
            "Destination de téléchargement non autorisée (UNI-33)."},
       }) {
    auto r = s.telechargerEtLancer(cas.url, "setup", cas.empreinte);
    ASSERT_FALSE(r.ok()) << cas.url;
    EXPECT_EQ(r.erreur(), cas.erreur) << cas.url;
    // Checked after every case: a refusal must leave neither the package nor a partial file
    // behind.
    EXPECT_EQ(fichiersLaisses(), 0u) << cas.url;
  }
  EXPECT_FALSE(fs::exists(base_ / "lance.txt"));
}

TEST_F(ServiceMajEssai, TelechargementVerifieEtLance) {
  const std::string bon = installeur(300000);
  // The redirect's own body is not part of the package.
  ServeurEssai serveur(
      {{"/d/bon", {200, "", bon}},
       {"/d/vers-bon", {301, "Location: /d/bon\r\n", "<p>ailleurs</p>"}}});
  // The digest is given in capitals and, below, with blanks and a newline around it, as it may be
  // when copied from a page. The answer must hold the plain form again.
  std::string majuscules;
  for (char c : sha256Hex(bon)) {
    majuscules += static_cast<char>(std::toupper(c));
  }
  struct Cas {
    std::string nom;
    std::string fichier;
  };
  // The extension is added unless it is already there in any case: "setup" becomes "setup.deb",
  // "KALVOR-2.2.DEB" is kept, "KALVOR.exe" becomes "KALVOR.exe.deb". An empty name falls back to a
  // default.
  for (const auto &cas : std::vector<Cas>{{"setup", "setup.deb"},
                                          {"KALVOR-2.2.DEB", "KALVOR-2.2.DEB"},
                                          {"KALVOR.exe", "KALVOR.exe.deb"},
                                          {"", "kalvor-update.deb"}}) {
    // Removes the trace of the previous turn, which would otherwise end the wait below at once.
    fs::remove(base_ / "lance.txt");
    const auto s = service(serveur);
    auto r = s.telechargerEtLancer(serveur.base() + "/d/vers-bon", cas.nom,
                                   "  " + majuscules + " \n");
    ASSERT_TRUE(r.ok()) << r.erreur();
    // What the progress command reports: the package's bytes only.
    EXPECT_EQ(s.octetsRecus(), bon.size());
    auto json = nlohmann::json::parse(r.valeur());
    const auto chemin = dossierMaj() / cas.fichier;
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["path"], chemin.string());
    EXPECT_EQ(json["sha256"], sha256Hex(bon));
    EXPECT_EQ(
        json["message"].get<std::string>().rfind(
            "Paquet de mise à jour vérifié (SHA-256 conforme) et ouvert.", 0),
        0u);
    EXPECT_EQ(fs::file_size(chemin), bon.size());
    // The call returns without waiting for the opener, so its trace is awaited for up to 500 times
    // 10 ms, or 5 s.
    for (int i = 0; i < 500 && !fs::exists(base_ / "lance.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream lance(base_ / "lance.txt");
    std::stringstream argv;
    argv << lance.rdbuf();
    // The opener gets one argument, the path; a second one would show up as another line.
    EXPECT_EQ(argv.str(), chemin.string() + "\n");
  }
}

// The verified package goes to the installer, which is waited for: its
// status decides the answer, and only when it cannot be started at all is
// the package handed to the opener instead.
TEST_F(ServiceMajEssai, InstallationDuPaquetVerifie) {
  const std::string bon = installeur(8192);
  ServeurEssai serveur({{"/d/bon", {200, "", bon}}});
  const fs::path script = base_ / "installeur.sh";
  const fs::path recu = base_ / "installeur.txt";
  // Writes its arguments, says why on its error output as apt-get does,
  // and ends with the status its first argument names.
  std::ofstream(script)
      << "#!/bin/sh\ncode=$1\nshift\nprintf '%s\\n' \"$@\" > \""
      << recu.string()
      << "\"\nprintf 'Lecture...\\nE: Dépendances non "
         "satisfaites\\n' >&2\nexit $code\n";
  fs::permissions(script, fs::perms::owner_all);
  struct Cas {
    std::vector<std::string> installeur;
    bool ok;
    std::string debutMessage;
    bool ouvert;
  };
  const auto chemin = dossierMaj() / "paquet.deb";
  // The first word after the script is the status it will end with; shift drops it, so only
  // "install", "-y" and the package path are written down. Status 126 has a message of its own,
  // while 100 quotes the "E:" line of the error output without the "Lecture..." line before it.
  // The last entry names a program that does not exist, which leads to the opener.
  for (const auto &cas : std::vector<Cas>{
           {{script.string(), "0", "install", "-y"},
            true,
            std::string(plateforme::paquetSysteme().messageInstalle),
            false},
           {{script.string(), "126", "install", "-y"},
            false,
            "Installation annulée : l'autorisation d'administrateur n'a pas "
            "été donnée. Le paquet vérifié reste dans " +
                chemin.string() + ".",
            false},
           {{script.string(), "100", "install", "-y"},
            false,
            "Installation du paquet impossible : E: Dépendances non "
            "satisfaites",
            false},
           {{"kalvor-installeur-absent", "install"},
            true,
            std::string(plateforme::paquetSysteme().messageLance),
            true},
       }) {
    // Both traces are cleared so that each case sees only the program it started itself.
    fs::remove(recu);
    fs::remove(base_ / "lance.txt");
    ConfigurationMaj c;
    c.prefixesTelechargement = {serveur.base() + "/d/"};
    c.ouvreur = ouvreur_;
    c.installeurPaquet = cas.installeur;
    c.dossierMaj = [this] { return dossierMaj(); };
    auto r = ServiceMaj(std::move(c))
                 .telechargerEtLancer(serveur.base() + "/d/bon", "paquet.deb",
                                      sha256Hex(bon));
    const std::string texte = r.ok() ? r.valeur() : r.erreur();
    ASSERT_EQ(r.ok(), cas.ok) << texte;
    if (r.ok()) {
      const auto json = nlohmann::json::parse(r.valeur());
      // A success is compared by the start of its message, a failure by its full text.
      EXPECT_EQ(json["message"].get<std::string>().rfind(cas.debutMessage, 0),
                0u)
          << texte;
      EXPECT_EQ(json["path"], chemin.string());
    } else {
      EXPECT_EQ(r.erreur(), cas.debutMessage);
    }
    // The installer got its leading arguments, then the verified package.
    if (!cas.ouvert) {
      // Read without polling, because the installer has ended by the time the call returns. The
      // opener in the other branch is not waited for and needs the loop.
      std::ifstream lu(recu);
      std::stringstream argv;
      argv << lu.rdbuf();
      EXPECT_EQ(argv.str(), "install\n-y\n" + chemin.string() + "\n");
      EXPECT_FALSE(fs::exists(base_ / "lance.txt"));
    } else {
      for (int i = 0; i < 500 && !fs::exists(base_ / "lance.txt"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(fs::exists(base_ / "lance.txt"));
    }
    // The package stays after each of these outcomes, a failed installation included, so it can
    // still be installed by hand.
    EXPECT_EQ(fs::file_size(chemin), bon.size());
  }
}

// A transfer that stops half-way ends at the host's time-out with the
// interruption text, and neither the package nor its partial file stays.
TEST_F(ServiceMajEssai, ServeurBloqueEnCours) {
  // 2 << 20 is 2097152 bytes. The server announces them all, sends 300000 and then falls silent,
  // so the transfer can end only by the time limit.
  const std::string bon = installeur(2 << 20);
  ServeurEssai serveur(
      {{"/d/bloque", {200, "", bon, static_cast<std::size_t>(300000)}}});
  ConfigurationMaj c;
  c.prefixesTelechargement = {serveur.base() + "/d/"};
  // Two seconds keep the test short; the bound of 10 s below leaves room for a slow machine.
  c.delaiTelechargementS = 2;
  c.ouvreur = ouvreur_;
  c.dossierMaj = [this] { return dossierMaj(); };
  const ServiceMaj s(std::move(c));
  const auto debut = std::chrono::steady_clock::now();
  auto r = s.telechargerEtLancer(serveur.base() + "/d/bloque", "paquet",
                                 sha256Hex(bon));
  const auto duree = std::chrono::steady_clock::now() - debut;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur(), "Téléchargement interrompu. Appuyez sur Réessayer.");
  EXPECT_LT(duree, std::chrono::seconds(10));
  EXPECT_EQ(fichiersLaisses(), 0u);
  EXPECT_FALSE(fs::exists(base_ / "lance.txt"));
}

// A package made for another system is refused even with the announced
// fingerprint: a Windows installer is no update for this one.
TEST_F(ServiceMajEssai, PaquetDUnAutreSysteme) {
  // Picks leading bytes that do not belong to the system the test runs on.
  std::string autre = plateforme::paquetSysteme().plateforme == "linux"
                          ? std::string("MZ")
                          : std::string("!<arch>\n");
  autre += std::string(4096, 'x');
  ServeurEssai serveur({{"/d/autre", {200, "", autre}}});
  // Address and digest are both right here, so the leading bytes alone cause the refusal. It
  // carries the same text as a digest that does not match.
  auto r = service(serveur).telechargerEtLancer(serveur.base() + "/d/autre",
                                                "paquet", sha256Hex(autre));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur(), "Contrôle SHA-256 refusé : fichier supprimé "
                        "automatiquement. Vos données sont intactes.");
  EXPECT_EQ(fichiersLaisses(), 0u);
}

// A real TLS server on loopback with a certificate made for this test:
// the update service trusts it only when its authority is named, as the
// test deployment does; with the system's store the fetch fails.
TEST_F(ServiceMajEssai, HttpsAutoriteDeTest) {
  const fs::path tls = base_ / "tls";
  // The script must leave serveur.pem, serveur.key and autorite.pem in the folder, since the
  // server and the checks below read them by name.
  ASSERT_EQ(std::system(("bash " + std::string(KALVOR_SCRIPT_CERTIFICAT) +
                         " '" + tls.string() + "'")
                            .c_str()),
            0);
  // With -HTTP, openssl sends the file as it stands, so the file has to contain the status line
  // and headers as well as the body.
  std::ofstream(tls / "manifeste.json")
      << "HTTP/1.0 200 ok\r\nContent-Type: application/json\r\n\r\n"
      << "{\"ok\":true}\n";
  // Port 0 lets the system choose, and the server's output in this file is the only place where
  // the chosen port can be read.
  const fs::path sortie = base_ / "serveur.txt";
  // openssl's test server, bounded by `timeout` in case the test dies.
  ASSERT_EQ(std::system(("cd '" + tls.string() +
                         "' && { timeout 30 openssl s_server -HTTP -accept "
                         "127.0.0.1:0 -cert serveur.pem -key serveur.key "
                         "> '" +
                         sortie.string() + "' 2>&1 & echo $! > pid; }")
                            .c_str()),
            0);
  std::string port;
  // The server runs in the background and may not have printed its line yet: up to 200 tries 25 ms
  // apart, 5 s in all.
  for (int i = 0; i < 200 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream flux(sortie);
    std::string ligne;
    while (std::getline(flux, ligne)) {
      if (ligne.rfind("ACCEPT 127.0.0.1:", 0) == 0) {
        port = ligne.substr(17);
      }
    }
  }
  ASSERT_FALSE(port.empty());
  const std::string base = "https://127.0.0.1:" + port;
  // The two calls differ only in the authority file, so a different result can come from nothing
  // but the trust in the certificate.
  auto verifier = [&](std::string autorite) {
    ConfigurationMaj c;
    c.prefixesManifeste = {base + "/"};
    c.fichierAutorite = std::move(autorite);
    return nlohmann::json::parse(
        ServiceMaj(std::move(c))
            .verifierManifeste(base + "/manifeste.json")
            .valeur());
  };
  auto avec = verifier((tls / "autorite.pem").string());
  // Both fetches have to be done before the server is killed on the next line; otherwise this one
  // would fail for want of a server and prove nothing about trust.
  auto sans = verifier("");
  (void)std::system(("kill $(cat '" + (tls / "pid").string() + "')").c_str());
  EXPECT_EQ(avec["status"], 200);
  EXPECT_EQ(avec["body"], "{\"ok\":true}");
  // A refused certificate shows up like any failed fetch: status 0 and a reason in "error", whose
  // wording is left open because it comes from outside the service.
  EXPECT_EQ(sans["status"], 0);
  EXPECT_NE(sans["error"], "");
}

} // namespace
} // namespace kalvor::maj
