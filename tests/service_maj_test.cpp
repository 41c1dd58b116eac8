#include "platform/socket.h"
#include "update/service_maj.h"
#include "update/sha256.h"

#include <array>
#include <atomic>
#include <chrono>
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

std::string installeur(std::size_t taille) {
  std::string octets = "MZ";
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
  struct Reponse {
    int statut;
    std::string entetes;
    std::string corps;
  };
  explicit ServeurEssai(std::map<std::string, Reponse> routes)
      : routes_(std::move(routes)),
        ecouteur_(
            plateforme::lierEcouteurTcp(0, plateforme::Portee::BoucleLocale)
                .valeur()),
        port_(plateforme::portLocal(ecouteur_).valeur()) {
    (void)plateforme::rendreNonBloquant(ecouteur_);
    fil_ = std::thread([this] {
      while (actif_) {
        auto a = plateforme::accepter(ecouteur_);
        if (a.issue != plateforme::IssueAccept::Connexion) {
          (void)plateforme::attendreLisible(ecouteur_, 50);
          continue;
        }
        const plateforme::Socket &c = a.connexion;
        (void)plateforme::configurerConnexion(c, 5000, 5000);
        std::string requete;
        std::array<char, 4096> tampon{};
        while (requete.find("\r\n\r\n") == std::string::npos) {
          const long lu = plateforme::lire(c, tampon);
          if (lu <= 0) {
            break;
          }
          requete.append(tampon.data(), static_cast<std::size_t>(lu));
        }
        ++requetes_;
        auto debut = requete.find(' ') + 1;
        auto chemin = requete.substr(debut, requete.find(' ', debut) - debut);
        auto it = routes_.find(chemin);
        Reponse r =
            it == routes_.end() ? Reponse{404, "", "absent"} : it->second;
        (void)plateforme::ecrireTout(
            c, "HTTP/1.1 " + std::to_string(r.statut) +
                   " X\r\nContent-Length: " + std::to_string(r.corps.size()) +
                   "\r\n" + r.entetes + "Connection: close\r\n\r\n" + r.corps);
      }
    });
  }
  ~ServeurEssai() {
    actif_ = false;
    fil_.join();
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }
  int requetes() const { return requetes_; }

private:
  std::map<std::string, Reponse> routes_;
  plateforme::Socket ecouteur_;
  std::uint16_t port_;
  std::atomic<bool> actif_{true};
  std::atomic<int> requetes_{0};
  std::thread fil_;
};

class ServiceMajEssai : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("kalvor-maj-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_);
    const fs::path script = base_ / "ouvreur.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \""
                          << (base_ / "lance.txt").string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    ouvreur_ = script.string();
  }
  void TearDown() override { fs::remove_all(base_); }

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
  EXPECT_EQ(serveur.requetes(), avant + 2);
}

TEST_F(ServiceMajEssai, ManifesteRefuseOuCurlAbsent) {
  ServeurEssai serveur({});
  for (const std::string &url :
       {std::string("https://autre.example/m/ok"), serveur.base() + "/d/ok",
        std::string("http://127.0.0.1:1/m/ok")}) {
    auto r = service(serveur).verifierManifeste(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.erreur(), "Destination manifeste non autorisée (UNI-33).");
  }
  EXPECT_EQ(serveur.requetes(), 0);

  auto absent = service(serveur, "kalvor-curl-absent")
                    .verifierManifeste(serveur.base() + "/m/ok");
  ASSERT_TRUE(absent.ok());
  auto json = nlohmann::json::parse(absent.valeur());
  EXPECT_EQ(json["status"], 0);
  EXPECT_EQ(json["body"], "");
  EXPECT_EQ(json["error"].get<std::string>().rfind("\nkalvor-curl-absent: ", 0),
            0u);

  // Nothing listens on the server's port once it is gone: curl fails.
  auto panne = service(serveur).verifierManifeste(serveur.base() + "/m/");
  ASSERT_TRUE(panne.ok());
}

TEST_F(ServiceMajEssai, TelechargementRefuse) {
  const std::string bon = installeur(4096);
  ServeurEssai serveur({
      {"/d/petit", {200, "", "MZ" + std::string(498, 'x')}},
      {"/d/html", {200, "", "<html>" + std::string(2000, ' ') + "</html>"}},
      {"/d/bon", {200, "", bon}},
      {"/d/vers-dehors", {302, "Location: /d/relais\r\n", ""}},
      {"/d/relais", {302, "Location: /x/bon\r\n", ""}},
      {"/x/bon", {200, "", bon}},
  });
  auto s = service(serveur);
  const std::string juste = sha256Hex(bon);
  struct Cas {
    std::string url;
    std::string empreinte;
    std::string erreur;
  };
  const std::string controle = "Contrôle SHA-256 refusé : fichier supprimé "
                               "automatiquement. Vos données sont intactes.";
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
    EXPECT_EQ(fichiersLaisses(), 0u) << cas.url;
  }
  EXPECT_FALSE(fs::exists(base_ / "lance.txt"));
}

TEST_F(ServiceMajEssai, TelechargementVerifieEtLance) {
  const std::string bon = installeur(300000);
  ServeurEssai serveur({{"/d/bon", {200, "", bon}},
                        {"/d/vers-bon", {301, "Location: /d/bon\r\n", ""}}});
  std::string majuscules;
  for (char c : sha256Hex(bon)) {
    majuscules += static_cast<char>(std::toupper(c));
  }
  struct Cas {
    std::string nom;
    std::string fichier;
  };
  for (const auto &cas : std::vector<Cas>{{"setup", "setup.exe"},
                                          {"KALVOR-2.2.EXE", "KALVOR-2.2.EXE"},
                                          {"", "kalvor-update-setup.exe"}}) {
    fs::remove(base_ / "lance.txt");
    auto r = service(serveur).telechargerEtLancer(
        serveur.base() + "/d/vers-bon", cas.nom, "  " + majuscules + " \n");
    ASSERT_TRUE(r.ok()) << r.erreur();
    auto json = nlohmann::json::parse(r.valeur());
    const auto chemin = dossierMaj() / cas.fichier;
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["path"], chemin.string());
    EXPECT_EQ(json["sha256"], sha256Hex(bon));
    EXPECT_EQ(json["message"].get<std::string>().rfind(
                  "Installeur Windows vérifié (SHA-256 conforme) et lancé.", 0),
              0u);
    EXPECT_EQ(fs::file_size(chemin), bon.size());
    for (int i = 0; i < 500 && !fs::exists(base_ / "lance.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream lance(base_ / "lance.txt");
    std::stringstream argv;
    argv << lance.rdbuf();
    EXPECT_EQ(argv.str(), chemin.string() + "\n");
  }
}

} // namespace
} // namespace kalvor::maj
