// Damage to the state file and its journal between two runs of the real
// service: each kind keeps what is whole, puts the damaged file aside with
// the date in its name, and says so in the status and in the log. And the
// byte budgets that keep one operator from bloating the host.
#include "lan_outils_test.h"

#include <functional>
#include <regex>

namespace kalvor::lan::test {
namespace {

std::string lireTout(const std::filesystem::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(flux),
          std::istreambuf_iterator<char>()};
}

void ecrireTout(const std::filesystem::path &chemin, const std::string &texte) {
  std::ofstream(chemin, std::ios::binary | std::ios::trunc) << texte;
}

enum class Cible { Etat, Journal };

struct CasAvarie {
  std::string nom;
  Cible cible;
  // Damages the file's bytes in place (or the path itself).
  std::function<void(const std::filesystem::path &)> abimer;
  std::vector<std::string> opsReprises; // the queue after the restart
  bool sessionAliceGardee;
  bool sessionOscarGardee;
  std::string fragment; // in the French notice
  bool dossier = false; // the file became a folder
};
void PrintTo(const CasAvarie &cas, std::ostream *flux) { *flux << cas.nom; }

// Six upserts; the state file is rewritten after the first three (by the
// second sign-in), so it holds m1-m3 and both sessions and the journal
// holds m4-m6. For the journal cases the state file is rewritten after
// m1 only and the journal holds m2-m6.
class AvariesEtatTest : public ServeurLanTest,
                        public ::testing::WithParamInterface<CasAvarie> {};

TEST_P(AvariesEtatTest, GardeCeQuiEstEntierEtLeDit) {
  const CasAvarie &cas = GetParam();
  const std::string alice = connecter("alice");
  const auto muter6 = [&](int de, int a) {
    for (int i = de; i <= a; ++i) {
      const std::string op = "m" + std::to_string(i);
      ASSERT_EQ(muter(alice, {{"op_uuid", op},
                              {"type", "upsert"},
                              {"table", "joueurs"},
                              {"record", {{"id", op}, {"nom", "N" + op}}}})
                    .code,
                200);
    }
  };
  const int avantSeconde = cas.cible == Cible::Etat ? 3 : 1;
  muter6(1, avantSeconde);
  const std::string oscar = connecter("oscar"); // rewrites the whole file
  muter6(avantSeconde + 1, 6);
  const auto etat = *service_->cheminFichierEtat();
  const auto journal =
      std::filesystem::path(etat).replace_extension(".journal");
  const auto cible = cas.cible == Cible::Etat ? etat : journal;
  service_.reset();
  cas.abimer(cible);
  const std::string abime = cas.dossier ? "" : lireTout(cible);

  ::testing::internal::CaptureStderr();
  demarrerService(dossier_);
  const std::string journalHote = ::testing::internal::GetCapturedStderr();

  // The notice, in the status the page reads and in the log.
  const json statut = json::parse(service_->etat());
  ASSERT_TRUE(statut.contains("avaries")) << statut.dump();
  ASSERT_EQ(statut["avaries"].size(), 1U) << statut.dump();
  const json &avarie = statut["avaries"][0];
  const std::string message = avarie["message"];
  EXPECT_NE(message.find(cas.fragment), std::string::npos) << message;
  EXPECT_NE(journalHote.find(message), std::string::npos) << journalHote;
  // Put aside beside it, named with the date of the host's clock.
  const std::string nomDeCote =
      cible.filename().string() + ".endommage-20270115-080000";
  EXPECT_EQ(avarie["mis_de_cote"], nomDeCote);
  const auto deCote = cible.parent_path() / nomDeCote;
  if (cas.dossier) {
    EXPECT_TRUE(std::filesystem::is_directory(deCote));
  } else {
    EXPECT_EQ(lireTout(deCote), abime);
  }

  // The valid entries came back, and only those.
  std::vector<std::string> ops;
  const json tirage = json::parse(service_->tirerMutations());
  for (const auto &m : tirage["mutations"]) {
    ops.push_back(m["op_uuid"]);
  }
  EXPECT_EQ(ops, cas.opsReprises);
  const auto lit = [&](const std::string &jeton) {
    return requete(port_, "GET", "/api/wifi/snapshot", "", jeton).code;
  };
  EXPECT_EQ(lit(alice), cas.sessionAliceGardee ? 200 : 401);
  EXPECT_EQ(lit(oscar), cas.sessionOscarGardee ? 200 : 401);

  // What was kept was written anew: the next start finds nothing wrong.
  ASSERT_TRUE(std::filesystem::is_regular_file(etat));
  service_.reset();
  demarrerService(dossier_);
  EXPECT_FALSE(json::parse(service_->etat()).contains("avaries"));
}

std::vector<std::string> ops(std::initializer_list<int> numeros) {
  std::vector<std::string> liste;
  for (const int n : numeros) {
    liste.push_back("m" + std::to_string(n));
  }
  return liste;
}

// Cut in the middle of the second of the two sessions.
void couperDansLaSecondeSession(const std::filesystem::path &p) {
  const std::string texte = lireTout(p);
  const auto debut = texte.find("\"sessions\":[");
  const auto seconde = texte.find("},{", debut);
  ASSERT_NE(seconde, std::string::npos) << texte;
  ecrireTout(p, texte.substr(0, seconde + 12));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, AvariesEtatTest,
    ::testing::Values(
        CasAvarie{"JournalCoupeEnDeux", Cible::Journal,
                  [](const std::filesystem::path &p) {
                    const std::string texte = lireTout(p);
                    // Five lines: the cut falls inside the third.
                    ecrireTout(p, texte.substr(0, texte.size() / 2));
                  },
                  ops({1, 2, 3}), true, true, "la ligne 3 était illisible"},
        CasAvarie{"OctetChangeLigne3", Cible::Journal,
                  [](const std::filesystem::path &p) {
                    std::string texte = lireTout(p);
                    std::size_t debut = 0;
                    for (int i = 0; i < 2; ++i) {
                      debut = texte.find('\n', debut) + 1;
                    }
                    const auto deuxPoints = texte.find(':', debut);
                    texte[deuxPoints] = ';'; // a syntax byte of line 3
                    ecrireTout(p, texte);
                  },
                  ops({1, 2, 3, 5, 6}), true, true,
                  "la ligne 3 était illisible"},
        CasAvarie{"OctetChangeDansUneValeurLigne3", Cible::Journal,
                  [](const std::filesystem::path &p) {
                    std::string texte = lireTout(p);
                    std::size_t debut = 0;
                    for (int i = 0; i < 2; ++i) {
                      debut = texte.find('\n', debut) + 1;
                    }
                    // Still JSON: only the line's check tells.
                    texte[texte.find("Nm4", debut) + 1] = 'X';
                    ecrireTout(p, texte);
                  },
                  ops({1, 2, 3, 5, 6}), true, true,
                  "la ligne 3 était illisible"},
        CasAvarie{"OctetChangeDansUneValeurDeLEtat", Cible::Etat,
                  [](const std::filesystem::path &p) {
                    std::string texte = lireTout(p);
                    texte[texte.find("Nm1") + 1] = 'X';
                    ecrireTout(p, texte);
                  },
                  ops({1, 2, 3, 4, 5, 6}), true, true,
                  "ne correspond plus à son contrôle d'intégrité"},
        CasAvarie{"EtatVide", Cible::Etat,
                  [](const std::filesystem::path &p) { ecrireTout(p, ""); },
                  ops({4, 5, 6}), false, false, "le fichier est vide"},
        CasAvarie{"EtatNull", Cible::Etat,
                  [](const std::filesystem::path &p) { ecrireTout(p, "null"); },
                  ops({4, 5, 6}), false, false, "pas d'objet JSON"},
        CasAvarie{"EtatCoupe", Cible::Etat, couperDansLaSecondeSession,
                  ops({1, 2, 3, 4, 5, 6}), true, false,
                  "1 session reprise, 3 modifications en attente reprises et "
                  "3 identifiants"},
        CasAvarie{"DossierALaPlaceDuFichier", Cible::Etat,
                  [](const std::filesystem::path &p) {
                    std::filesystem::remove(p);
                    std::filesystem::create_directories(p / "dedans");
                  },
                  ops({4, 5, 6}), false, false,
                  "Un dossier « wifi_state.json » occupait la place", true}),
    [](const auto &info) { return info.param.nom; });

// One operator sending large records: past the budget of changes waiting
// for the pull the host answers 429 and records nothing; the pull frees
// it; past the hourly budget it answers 429 until the hour has passed.
TEST_F(ServeurLanTest, BudgetsDOctetsParCompte) {
  const std::string jeton = connecter("oscar");
  constexpr std::size_t FICHE_OCTETS = 100 * 1024;
  int numero = 0;
  const auto envoyer = [&] {
    const std::string op = "gros-" + std::to_string(numero++);
    return std::pair(
        op, muter(jeton,
                  {{"op_uuid", op},
                   {"type", "upsert"},
                   {"table", "joueurs"},
                   {"record",
                    {{"id", op}, {"nom", std::string(FICHE_OCTETS, 'x')}}}}));
  };
  const auto jusquAuRefus = [&] {
    for (std::size_t i = 0;
         i < 2 * (OCTETS_PAR_COMPTE_PAR_HEURE_MAX / FICHE_OCTETS); ++i) {
      auto [op, r] = envoyer();
      if (r.code != 200) {
        return std::pair(op, r);
      }
    }
    return std::pair(std::string(), ReponseRecue{});
  };

  auto [refusee, r] = jusquAuRefus();
  ASSERT_EQ(r.code, 429) << r.corps;
  EXPECT_NE(r.enJson()["erreur"].get<std::string>().find(
                "attendent l'appareil maître"),
            std::string::npos);
  const json tirage = tirerEtAcquitter(*service_);
  EXPECT_LE(tirage["mutations"].size(),
            FILE_OCTETS_PAR_COMPTE_MAX / FICHE_OCTETS);
  for (const auto &m : tirage["mutations"]) {
    EXPECT_NE(m["op_uuid"], refusee); // nothing recorded for it
  }
  // The acknowledged pull made room; past the hour's budget the refusal
  // names the wait.
  for (;;) {
    auto [op, encore] = jusquAuRefus();
    ASSERT_EQ(encore.code, 429) << encore.corps;
    (void)tirerEtAcquitter(*service_);
    if (encore.enJson()["erreur"].get<std::string>().find("dans l'heure") !=
        std::string::npos) {
      break;
    }
  }
  EXPECT_EQ(envoyer().second.code, 429);
  horloge_ += FENETRE_BUDGET_MS;
  // A session idle that long has ended: signed in again.
  const std::string nouveau = connecter("oscar");
  EXPECT_EQ(muter(nouveau, {{"op_uuid", "apres-l-heure"},
                            {"type", "upsert"},
                            {"table", "joueurs"},
                            {"record", {{"id", "h"}}}})
                .code,
            200);
}

} // namespace
} // namespace kalvor::lan::test
