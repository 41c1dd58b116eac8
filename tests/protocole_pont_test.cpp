// The envelope both transports carry: calls read the same way, answers
// written the same way, whatever carries them.
#include "main/protocole_pont.h"

#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kalvor {
namespace {

// The reader asks only for an object whose "commande" is a string. Absent or null arguments both
// become an empty object, so a handler never has to tell the two apart.
TEST(ProtocolePont, LireUnAppel) {
  struct Cas {
    std::string texte;
    bool lu;
    std::string commande;
    nlohmann::json arguments;
  };
  const auto vide = nlohmann::json::object();
  // The braces decide the expected JSON type: {{"a", 1}} builds an object, {1} an array. In the
  // refused cases the last two fields are not compared.
  for (const auto &cas : std::vector<Cas>{
           {R"({"commande":"c","arguments":{"a":1}})", true, "c", {{"a", 1}}},
           {R"({"commande":"c"})", true, "c", vide},
           {R"({"commande":"c","arguments":null})", true, "c", vide},
           // Not an object: the command table refuses it, not the reader.
           {R"({"commande":"c","arguments":[1]})", true, "c", {1}},
           {R"({"commande":3})", false, "", {}},
           {R"({"arguments":{}})", false, "", {}},
           {R"(["commande"])", false, "", {}},
           {R"({"commande":"c")", false, "", {}},
           {"", false, "", {}},
           {std::string(300, '[') + std::string(300, ']'), false, "", {}},
       }) {
    const auto appel = lireAppelPage(cas.texte);
    // Must stop the test on a mismatch, since the lines below read either the error or the value,
    // depending on the outcome.
    ASSERT_EQ(appel.ok(), cas.lu) << cas.texte;
    if (!cas.lu) {
      EXPECT_EQ(appel.erreur(), MESSAGE_APPEL_ILLISIBLE);
      EXPECT_EQ(appel.genre(), Genre::EntreeInvalide);
      continue;
    }
    EXPECT_EQ(appel.valeur().commande, cas.commande);
    EXPECT_EQ(appel.valeur().arguments, cas.arguments) << cas.texte;
  }
}

// Follows a call from its raw text to the text of its answer, through the reader, the dispatcher,
// the table and the writer.
TEST(ProtocolePont, ReponsesParLaTableDesCommandes) {
  TableCommandes table;
  table.enregistrer("echo", {{{"valeur", TypeArgument::Texte}},
                             FilExecution::Ui,
                             [](const nlohmann::json &a) {
                               return ReponseCommande::succes(a["valeur"]);
                             }});
  // Runs on the task pool and returns null: the answer must still hold "resultat", with null as
  // its value.
  table.enregistrer("rien", {{}, FilExecution::Tache, [](const auto &) {
                               return ReponseCommande::succes(nullptr);
                             }});
  table.enregistrer("refus", {{}, FilExecution::Ui, [](const auto &) {
                                return ReponseCommande::echec("Non « merci ».");
                              }});
  PoolTravail filUi(1);
  PoolTravail taches(1);
  const Repartiteur repartiteur(
      table,
      [&filUi](std::function<void()> f) { filUi.soumettre(std::move(f)); },
      taches);
  struct Cas {
    std::string appel;
    std::string reponse;
  };
  // Whole strings are compared, so key order matters: nlohmann::json sorts keys, which puts
  // "erreur" before "ok" and "ok" before "resultat". Null arguments reach echo as an empty object,
  // hence "manquant" and not a type error.
  for (
      const auto &cas : std::vector<Cas>{
          {R"({"commande":"echo","arguments":{"valeur":"é"}})",
           R"({"ok":true,"resultat":"é"})"},
          {R"({"commande":"rien"})", R"({"ok":true,"resultat":null})"},
          {R"({"commande":"refus"})",
           R"({"erreur":"Non « merci ».","ok":false})"},
          {R"({"commande":"echo","arguments":null})",
           R"({"erreur":"Argument manquant : valeur.","ok":false})"},
          {R"({"commande":"echo","arguments":{"valeur":1}})",
           R"({"erreur":"Argument de type invalide : valeur.","ok":false})"},
          {R"({"commande":"inconnue"})",
           R"({"erreur":"Commande inconnue : inconnue.","ok":false})"},
          {R"({"commande":})",
           R"({"erreur":"Requête invalide : un objet JSON avec « commande » est attendu.","ok":false})"},
      }) {
    // The answer may come from a pool thread, so get waits for it. The promise is new for each
    // case because it can be set only once.
    std::promise<std::string> promesse;
    traiterAppelPage(cas.appel, repartiteur, [&promesse](std::string r) {
      promesse.set_value(std::move(r));
    });
    EXPECT_EQ(promesse.get_future().get(), cas.reponse) << cas.appel;
  }
}

TEST(ProtocolePont, TexteNonUtf8Repare) {
  // 0xFF never occurs in UTF-8 and becomes U+FFFD, the bytes EF BF BD. By default nlohmann::json
  // throws when it writes such text, and the page would get no answer.
  EXPECT_EQ(ecrireReponsePage(ReponseCommande::echec("a\xFF")),
            "{\"erreur\":\"a\xEF\xBF\xBD\",\"ok\":false}");
  // 0xC3 opens a two-byte sequence that the end of the string cuts short; it too gives one
  // replacement character.
  EXPECT_EQ(ecrireReponsePage(ReponseCommande::succes("b\xC3")),
            "{\"ok\":true,\"resultat\":\"b\xEF\xBF\xBD\"}");
}

} // namespace
} // namespace kalvor
