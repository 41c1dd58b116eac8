// The kind a failure carries, from the step that failed to the status a
// client is answered with.
#include "commun/table_commandes.h"
#include "http/message.h"

#include <gtest/gtest.h>
#include <vector>

namespace kalvor {
namespace {

// Every kind is sent through echecDe before it becomes an HTTP answer, so the test covers both the
// hand-over and the final status.
TEST(Resultat, LeGenreDonneLeStatutDuRefus) {
  struct Cas {
    Genre genre;
    int statut;
  };
  for (const auto &cas : std::vector<Cas>{{Genre::EntreeInvalide, 400},
                                          {Genre::Refus, 401},
                                          {Genre::Interdit, 403},
                                          {Genre::Introuvable, 404},
                                          {Genre::Conflit, 409},
                                          {Genre::EchecSysteme, 500}}) {
    const auto echec = Resultat<int>::echec(cas.genre, "Non.");
    // The value type changes from int to std::string on the way up; kind and text have to survive
    // that.
    const auto propage = Resultat<std::string>::echecDe(echec);
    EXPECT_EQ(propage.genre(), cas.genre);
    EXPECT_EQ(propage.erreur(), "Non.");
    const http::ReponseHttp r = http::reponseRefus(propage);
    EXPECT_EQ(r.code, cas.statut);
    // The refusal has the same shape as a failed command's answer, so a client reads both in one
    // way.
    EXPECT_EQ(r.corps, R"({"erreur":"Non.","ok":false})");
  }
  // Without a kind a failure is the system's.
  EXPECT_EQ(Resultat<Rien>::echec("Disque plein.").genre(),
            Genre::EchecSysteme);
}

// Here the table is called directly, without dispatcher or pools, so the kind seen is the one the
// table itself gives.
TEST(Resultat, LaTableDesCommandesDitPourquoiElleRefuse) {
  TableCommandes table;
  table.enregistrer("echo", {{{"valeur", TypeArgument::Texte}},
                             FilExecution::Ui,
                             [](const nlohmann::json &a) {
                               return ReponseCommande::succes(a["valeur"]);
                             }});
  struct Cas {
    std::string nom;
    nlohmann::json arguments;
    Genre genre;
  };
  // An unknown name is Introuvable. For a known one, a missing argument, a number where text is
  // declared and an array in place of the object are all EntreeInvalide.
  for (const auto &cas : std::vector<Cas>{
           {"absente", nlohmann::json::object(), Genre::Introuvable},
           {"echo", nlohmann::json::object(), Genre::EntreeInvalide},
           {"echo", {{"valeur", 1}}, Genre::EntreeInvalide},
           {"echo", nlohmann::json::array(), Genre::EntreeInvalide},
       }) {
    const auto reponse = table.executer(cas.nom, cas.arguments);
    ASSERT_FALSE(reponse.ok()) << cas.nom;
    EXPECT_EQ(reponse.genre(), cas.genre) << cas.nom << cas.arguments;
  }
}

} // namespace
} // namespace kalvor
