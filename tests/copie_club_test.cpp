// The host's copy of the club: rotation, damaged copies, another club's
// copy, refused input, and the two commands.
#include "commun/table_commandes.h"
#include "main/copie_club.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kalvor {
namespace {

namespace fs = std::filesystem;

// Builds a small complete copy whose only varying parts are the club's id and one player's id, so
// `marque` tells one write from another. Both are inserted unescaped: pass plain characters only.
std::string copie(const std::string &club, const std::string &marque) {
  return R"({"format":1,"club_id":")" + club +
         R"(","club_nom":"FC Test","tables":{"joueurs":[{"id":")" + marque +
         R"("}]}})";
}

// Binary, so comparisons are byte for byte. A missing file reads as an empty text, which equals
// none of the expected copies.
std::string lireTout(const fs::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  return contenu.str();
}

// Writes around CopieClub to plant damaged or leftover files. The folder must already exist, as a
// failed open goes unreported here.
void ecrireBrut(const fs::path &chemin, const std::string &texte) {
  std::ofstream(chemin, std::ios::binary | std::ios::trunc) << texte;
}

// Gives each test its own folder path. SetUp only chooses the path and does not create it, so a
// test that plants files before any write through CopieClub creates the folder itself.
class CopieClubTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device alea;
    dossier_ =
        fs::temp_directory_path() / ("kalvor-copie-" + std::to_string(alea()) +
                                     "-" + std::to_string(alea()));
  }
  void TearDown() override { fs::remove_all(dossier_); }

  [[nodiscard]] fs::path derniere() const {
    return dossier_ / NOM_COPIE_DERNIERE;
  }
  [[nodiscard]] fs::path precedente() const {
    return dossier_ / NOM_COPIE_PRECEDENTE;
  }
  // An answer that is not JSON throws here and so fails the calling test.
  [[nodiscard]] static nlohmann::json lu(const CopieClub &c) {
    return nlohmann::json::parse(c.lire());
  }

  fs::path dossier_;
};

TEST_F(CopieClubTest, ChaqueEcritureGardeLaPrecedente) {
  CopieClub c(dossier_);
  // Compared whole: with no copy at all the answer holds no other key, in particular no message.
  EXPECT_EQ(lu(c), nlohmann::json({{"present", false}}));
  ASSERT_TRUE(c.ecrire(copie("club-a", "un")).ok());
  EXPECT_FALSE(fs::exists(precedente()));
  ASSERT_TRUE(c.ecrire(copie("club-a", "deux")).ok());
  ASSERT_TRUE(c.ecrire(copie("club-a", "trois")).ok());
  EXPECT_EQ(lireTout(derniere()), copie("club-a", "trois"));
  // Only two generations are kept: after the third write "un" is gone.
  EXPECT_EQ(lireTout(precedente()), copie("club-a", "deux"));
  const auto r = lu(c);
  EXPECT_EQ(r["source"], "derniere");
  EXPECT_EQ(r["contenuJson"], copie("club-a", "trois"));
  EXPECT_FALSE(r.contains("message"));
#ifndef _WIN32
  // Accounts' salted hashes are inside: the owner alone reads the files.
  EXPECT_EQ(fs::status(derniere()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

// The copy pushed out of "previous" is removed after the write, off it;
// one left by a run stopped before its removal goes at the first write.
TEST_F(CopieClubTest, LaCopieRemplaceeNeResteQueLeTempsDeSonRetrait) {
  fs::create_directories(dossier_);
  ecrireBrut(dossier_ / ".precedente.json.1.jetee", copie("club-a", "vieux"));
  {
    // The scope destroys the object before the folder is listed; by then the replaced copies must
    // have been removed.
    CopieClub c(dossier_);
    // The third write pushes "un" out of the previous copy and the fourth pushes out "deux", so
    // two removals are exercised besides the leftover file.
    for (const char *marque : {"un", "deux", "trois", "quatre"}) {
      ASSERT_TRUE(c.ecrire(copie("club-a", marque)).ok());
    }
    EXPECT_EQ(lireTout(precedente()), copie("club-a", "trois"));
  }
  std::vector<std::string> noms;
  for (const auto &entree : fs::directory_iterator(dossier_)) {
    noms.push_back(entree.path().filename().string());
  }
  // Directory iteration has no specified order, so the names are sorted before the comparison.
  std::sort(noms.begin(), noms.end());
  EXPECT_EQ(noms,
            (std::vector<std::string>{"derniere.json", "precedente.json"}));
}

TEST_F(CopieClubTest, UneCopieCoupeeLaissePlaceALaPrecedente) {
  {
    CopieClub c(dossier_);
    ASSERT_TRUE(c.ecrire(copie("club-a", "un")).ok());
    ASSERT_TRUE(c.ecrire(copie("club-a", "deux")).ok());
  }
  // The latest copy cut in the middle, and a temporary file left by a
  // write killed before its rename.
  const std::string entiere = copie("club-a", "deux");
  ecrireBrut(derniere(), entiere.substr(0, entiere.size() / 2));
  ecrireBrut(dossier_ / ".derniere.json.0123456789abcdef.tmp",
             entiere.substr(0, 10));
  // A new object, as after a restart: it has only the files on disk to go by.
  CopieClub apres(dossier_);
  auto r = lu(apres);
  EXPECT_EQ(r["present"], true);
  EXPECT_EQ(r["source"], "precedente");
  EXPECT_EQ(r["contenuJson"], copie("club-a", "un"));
  EXPECT_NE(r["message"].get<std::string>().find("endommagée"),
            std::string::npos);

  // The next write replaces the cut copy and never pushes it over the
  // whole previous one.
  ASSERT_TRUE(apres.ecrire(copie("club-a", "trois")).ok());
  EXPECT_EQ(lireTout(precedente()), copie("club-a", "un"));
  EXPECT_EQ(lu(apres)["contenuJson"], copie("club-a", "trois"));
}

TEST_F(CopieClubTest, SansCopieEntiereRienNEstPropose) {
  fs::create_directories(dossier_);
  // The closing brace is missing although the id in the head is readable: finding an id is not
  // enough to offer a copy.
  ecrireBrut(derniere(), R"({"format":1,"club_id":"a")");
  ecrireBrut(precedente(), "");
  CopieClub c(dossier_);
  const auto r = lu(c);
  EXPECT_EQ(r["present"], false);
  // Damaged copies are reported with a message, unlike an empty folder, which gives none.
  EXPECT_NE(r["message"].get<std::string>().find("aucune ne peut"),
            std::string::npos);
}

TEST_F(CopieClubTest, LaCopieDUnAutreClubEstMiseDeCote) {
  CopieClub c(dossier_);
  ASSERT_TRUE(c.ecrire(copie("club-a", "un")).ok());
  ASSERT_TRUE(c.ecrire(copie("club-a", "deux")).ok());
  ASSERT_TRUE(c.ecrire(copie("club-b", "nouveau")).ok());
  // The file set aside is the other club's latest copy, not its previous one.
  EXPECT_EQ(lireTout(dossier_ / "autre-club-club-a.json"),
            copie("club-a", "deux"));
  EXPECT_EQ(lireTout(derniere()), copie("club-b", "nouveau"));
  // Club A's older copy must not stay behind as club B's fallback.
  EXPECT_FALSE(fs::exists(precedente()));
}

TEST_F(CopieClubTest, UnTexteQuiNEstPasUneCopieNeRemplaceRien) {
  CopieClub c(dossier_);
  ASSERT_TRUE(c.ecrire(copie("club-a", "un")).ok());
  const std::string entiere = copie("club-a", "deux");
  // In order: empty text, wrong JSON type, no id, a cut copy, an id with path characters, an empty
  // id. The id matters because it becomes part of a file name when another club's copy is set
  // aside.
  for (const std::string &texte :
       {std::string(), std::string("[]"), std::string(R"({"format":1})"),
        entiere.substr(0, entiere.size() / 2),
        std::string(R"({"format":1,"club_id":"../x"})"),
        std::string(R"({"format":1,"club_id":""})")}) {
    EXPECT_FALSE(c.ecrire(texte).ok()) << texte;
  }
  EXPECT_EQ(lireTout(derniere()), copie("club-a", "un"));
  // A refused text must not trigger the rotation either, or the good copy would have moved here.
  EXPECT_FALSE(fs::exists(precedente()));
}

#ifndef _WIN32
// A writer killed at any point of its writes: what is read back is always
// one of the copies it wrote, whole.
TEST_F(CopieClubTest, UnEcrivainTueEnPleineEcritureLaisseUneCopieEntiere) {
  // Large enough that a write takes a while: the kill lands inside one.
  const std::string remplissage(4u * 1024u * 1024u, 'x');
  const auto grosse = [&](int n) {
    return R"({"format":1,"club_id":"club-a","n":)" + std::to_string(n) +
           R"(,"r":")" + remplissage + R"("})";
  };
  {
    // One whole copy exists before the first kill, so every later read has something to find even
    // if the child finished no write.
    CopieClub c(dossier_);
    ASSERT_TRUE(c.ecrire(grosse(0)).ok());
  }
  // In microseconds, with 5000 added below: the kills come about 5, 7, 20 and 45 ms after the
  // fork.
  for (const int delaiUs : {0, 2000, 15000, 40000}) {
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    // The child's loop has no exit, so it ends by the signal instead of returning into the test
    // runner and running the remaining tests a second time.
    if (enfant == 0) {
      CopieClub c(dossier_);
      for (int n = 1;; ++n) {
        (void)c.ecrire(grosse(n));
      }
    }
    ::usleep(static_cast<useconds_t>(delaiUs + 5000));
    ::kill(enfant, SIGKILL);
    // Waiting for the child to end ensures that nothing is still writing when the folder is read.
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    CopieClub apres(dossier_);
    const auto r = lu(apres);
    ASSERT_EQ(r["present"], true) << delaiUs;
    const auto copie =
        nlohmann::json::parse(r["contenuJson"].get<std::string>());
    // Which write survived depends on timing, so only wholeness is checked: the text parses and
    // its filler has all 4194304 characters.
    EXPECT_EQ(copie["r"].get<std::string>().size(), remplissage.size());
  }
  // The temporary files the killed writes left go with the next run's
  // first write.
  CopieClub suivante(dossier_);
  ASSERT_TRUE(suivante.ecrire(grosse(-1)).ok());
  for (const auto &entree : fs::directory_iterator(dossier_)) {
    EXPECT_FALSE(entree.path().filename().string().ends_with(".tmp"))
        << entree.path();
  }
}
#endif

TEST(IdClubCopie, LitLaTete) {
  // Hyphens, digits and both letter cases are accepted in an id.
  EXPECT_EQ(idClubCopie(R"({"format":1,"club_id":"a-1B"})"), "a-1B");
  EXPECT_EQ(idClubCopie(R"({"format":1})"), std::nullopt);
  // Beyond the head the id is not looked for.
  EXPECT_EQ(idClubCopie("{" + std::string(TAILLE_TETE_COPIE_OCTETS, ' ') +
                        R"("club_id":"a"})"),
            std::nullopt);
  // One character over the limit gives no id at all, not a shortened one.
  EXPECT_EQ(idClubCopie(R"({"club_id":")" +
                        std::string(LONGUEUR_MAX_ID_CLUB + 1, 'a') + R"("})"),
            std::nullopt);
}

TEST_F(CopieClubTest, LesCommandesPassentParLaTable) {
  CopieClub c(dossier_);
  TableCommandes table;
  c.enregistrerCommandes(table);
  // Without the contenuJson argument the command fails; the next call has the argument but a text
  // that is refused.
  EXPECT_FALSE(
      table.executer("ecrire_copie_club", nlohmann::json::object()).ok());
  EXPECT_FALSE(
      table.executer("ecrire_copie_club", {{"contenuJson", "pas une copie"}})
          .ok());
  ASSERT_TRUE(
      table.executer("ecrire_copie_club", {{"contenuJson", copie("c", "x")}})
          .ok());
  // The command returns JSON as a string, so it is parsed again here, and contenuJson inside it is
  // itself the copy's text.
  const auto r = table.executer("lire_copie_club", nlohmann::json::object());
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.valeur().is_string());
  EXPECT_EQ(nlohmann::json::parse(r.valeur().get<std::string>())["contenuJson"],
            copie("c", "x"));
}

} // namespace
} // namespace kalvor
