// The calendar address phones subscribe to: served whole at the right
// secret, the same bare 404 for every wrong one, wrong tries counted
// against the address's guessing budget, and the same address after the
// host starts again.
#include "lan/calendrier_lan.h"
#include "lan_outils_test.h"

#include <string>

namespace kalvor::lan::test {
namespace {

const std::string ICS = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                        "PRODID:-//essai//FR\r\nEND:VCALENDAR\r\n";

class CalendrierLanTest : public ServeurLanTest {
protected:
  std::string publier(const std::string &ics = ICS) {
    auto r = service_->publierCalendrier(ics);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.erreur());
    return r.ok() ? r.valeur() : "";
  }
};

TEST_F(CalendrierLanTest, ServesThePushedCalendarAtItsSecretAddress) {
  const std::string chemin = publier();
  ASSERT_TRUE(chemin.starts_with("/calendrier/")) << chemin;
  ASSERT_TRUE(chemin.ends_with(".ics")) << chemin;
  const std::string secret = chemin.substr(12, chemin.size() - 16);
  EXPECT_EQ(secret.size(), OCTETS_SECRET_CALENDRIER * 2);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto r = requete(port_, "GET", chemin);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.corps, ICS);
  EXPECT_EQ(r.entetes.at("Content-Type"), "text/calendar; charset=utf-8");

  // A later push replaces what is served, at the same address.
  const std::string neuf = ICS + "X-NEUF:1\r\n";
  EXPECT_EQ(publier(neuf), chemin);
  EXPECT_EQ(requete(port_, "GET", chemin).corps, neuf);
}

TEST_F(CalendrierLanTest, EveryWrongAddressGetsTheSameBare404) {
  const std::string chemin = publier();
  const std::string secret = chemin.substr(12, chemin.size() - 16);
  std::string voisin = secret;
  voisin.back() = voisin.back() == '0' ? '1' : '0';
  const std::string autres[] = {
      "/calendrier/",
      "/calendrier/.ics",
      "/calendrier/" + voisin + ".ics",
      "/calendrier/" + secret.substr(0, 63) + ".ics",
      "/calendrier/" + secret + "0.ics",
      "/calendrier/" + secret,
      "/calendrier/" + secret + ".ics/",
  };
  ReponseRecue premiere;
  for (const auto &cible : autres) {
    horloge_ += 60000; // each try within the guessing budget
    const auto r = requete(port_, "GET", cible);
    EXPECT_EQ(r.code, 404) << cible;
    EXPECT_EQ(r.corps.find("BEGIN:VCALENDAR"), std::string::npos) << cible;
    if (premiere.code == 0) {
      premiere = r;
    }
    EXPECT_EQ(r.corps, premiere.corps) << cible;
  }
}

TEST_F(CalendrierLanTest, NothingIsServedBeforeTheFirstPush) {
  const auto r =
      requete(port_, "GET", "/calendrier/" + std::string(64, 'a') + ".ics");
  EXPECT_EQ(r.code, 404);
}

TEST_F(CalendrierLanTest, WrongSecretsSpendTheGuessingBudgetThenWait) {
  const std::string chemin = publier();
  const std::string faux = "/calendrier/" + std::string(64, 'f') + ".ics";
  for (int i = 0; i < CODES_FAUX_ADRESSE_RAFALE; ++i) {
    EXPECT_EQ(requete(port_, "GET", faux).code, 404) << i;
  }
  const auto refus = requete(port_, "GET", faux);
  EXPECT_EQ(refus.code, 429);
  EXPECT_TRUE(refus.entetes.contains("Retry-After"));
  // Within the wait even the right address is refused: a guesser cannot
  // learn that a try was right.
  EXPECT_EQ(requete(port_, "GET", chemin).code, 429);
  horloge_ += 60000;
  EXPECT_EQ(requete(port_, "GET", chemin).code, 200);
}

TEST_F(CalendrierLanTest, TheAddressOutlivesARestartOfTheHost) {
  const std::string chemin = publier();
  const auto dossier = dossier_;
  service_.reset();
  demarrerService(dossier);
  EXPECT_EQ(requete(port_, "GET", chemin).code, 404); // not pushed again yet
  EXPECT_EQ(publier(), chemin);
  EXPECT_EQ(requete(port_, "GET", chemin).code, 200);
}

TEST_F(CalendrierLanTest, ADamagedSecretFileGivesANewAddress) {
  const std::string chemin = publier();
  const auto dossier = dossier_;
  service_.reset();
  const auto fichiers = std::filesystem::recursive_directory_iterator(dossier);
  for (const auto &f : fichiers) {
    if (f.path().filename() == NOM_FICHIER_SECRET_CALENDRIER) {
      std::ofstream(f.path(), std::ios::trunc) << "{\"secret\":\"court\"}";
    }
  }
  demarrerService(dossier);
  const std::string neuf = publier();
  EXPECT_NE(neuf, chemin);
  EXPECT_EQ(neuf.size(), chemin.size());
  EXPECT_EQ(requete(port_, "GET", neuf).code, 200);
}

} // namespace
} // namespace kalvor::lan::test
