// Partial snapshot pushes and gzip snapshot answers, through the real
// server on loopback: what a phone reads after a partial push is byte for
// byte what a whole push of the same data gives.
#include "lan/gzip_reponse.h"
#include "lan_outils_test.h"

#include <zlib.h>

namespace kalvor::lan::test {
namespace {

// Plays both sides of the sharing service against a live server: the principal's side pushes whole
// or partial snapshots by calling service_ directly, and the phone's side sends changes and reads
// through HTTP on port_ with a session token. Most checks compare whole answer bodies as text, so
// member order and the revision number count as much as the data. The revision returned by one
// push serves as revision_base of the next partial one, and the ETag of one read serves as
// validator of later reads. The closing tests call the header-parsing functions directly, with no
// server.
json fiche(const std::string &id, const std::string &nom) {
  return json{{"id", id}, {"nom", nom}, {"version_enregistrement", 1}};
}

// Two snapshots built here can differ only in their players and organisation name. The materiel
// table is the same single record "m1" each time, so tests can use it as the table that did not
// change.
json snapshotAvec(const json &joueurs, const std::string &organisme) {
  json s = snapshotDeBase();
  s["tables"]["joueurs"] = joueurs;
  s["tables"]["materiel"] = json::array({fiche("m1", "Ballons")});
  s["structure"]["nomOrganisme"] = organisme;
  return s;
}

// A push answers with JSON text, so the result must be checked as ok before its value is parsed
// here. The revision stays a json value, which goes straight into a delta's revision_base; callers
// that do arithmetic convert it to std::uint64_t first.
json revisionDe(const Resultat<std::string> &r) {
  return json::parse(r.valeur())["revision"];
}

// Decompresses a whole gzip body in 64 KiB steps. A body cut short does not loop forever: once
// inflate can make no more progress it returns an error code, which ends the loop and fails the
// check on Z_STREAM_END.
std::string inflerGzip(const std::string &octets) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept only the gzip wrapper, so a body in zlib or raw
  // deflate format fails here instead of passing unnoticed.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  std::string sortie;
  std::array<char, 65536> tampon{};
  // zlib declares its input pointer non-const by default, hence the cast; inflate only reads from
  // it.
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(octets.data()));
  z.avail_in = static_cast<uInt>(octets.size());
  int code = Z_OK;
  while (code == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(tampon.data());
    z.avail_out = static_cast<uInt>(tampon.size());
    code = inflate(&z, Z_NO_FLUSH);
    // Only the part of the buffer that inflate filled is kept: with 65000 bytes still available
    // out of 65536, 536 are appended.
    sortie.append(tampon.data(), tampon.size() - z.avail_out);
  }
  // zlib reports the end of the stream only after the checksum and length in the gzip trailer have
  // matched, so this also covers the integrity of the data.
  EXPECT_EQ(code, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0U); // nothing after the trailer
  inflateEnd(&z);
  return sortie;
}

class SnapshotPartielTest : public ServeurLanTest {
protected:
  std::string lire(const std::string &jeton) {
    const auto r = requete(port_, "GET", "/api/wifi/snapshot", "", jeton);
    EXPECT_EQ(r.code, 200) << r.corps;
    return r.corps;
  }
};

// The partial push goes first and its answer is kept; a whole push of the same final data then
// supplies the reference. Phones' changes are pulled and acknowledged in between, because a table
// with a change still waiting refuses partial pushes.
TEST_F(SnapshotPartielTest, DonneLesOctetsDUnEnvoiComplet) {
  const std::string jeton = connecter("alice");
  const json avant =
      snapshotAvec(json::array({fiche("a", "A"), fiche("c", "C"),
                                fiche("d", "D"), fiche("e", "E")}),
                   "FC");
  auto poussee = service_->majSnapshot(avant.dump());
  ASSERT_TRUE(poussee.ok());
  // A phone's change, pulled by the principal, which then keeps its own
  // version of it; and one on a table the principal does not hold.
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u1"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", fiche("z", "Du téléphone")}})
                .code,
            200);
  // The change is accepted although no pushed snapshot has this table. The last check of the test
  // makes sure that the table is gone once the principal has pushed without it.
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u2"},
                          {"type", "upsert"},
                          {"table", "inconnue"},
                          {"record", fiche("x", "X")}})
                .code,
            200);
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u3"},
                          {"type", "delete"},
                          {"table", "joueurs"},
                          {"id", "e"}})
                .code,
            200);
  (void)tirerEtAcquitter(*service_);

  // The principal: "a" changed, "b" new, "c" deleted, "z" kept (it took the
  // phone's change), "e" refused (still there), a new organisation name.
  const json apres = snapshotAvec(
      json::array({fiche("a", "A2"), fiche("b", "B"), fiche("d", "D"),
                   fiche("e", "E"), fiche("z", "Du téléphone")}),
      "FC Neuf");
  // Positions are indexes in the finished table, not in the old one. "c" is removed, the four
  // records sent land at 0, 1, 3 and 4, and the untouched "d" fills index 2, giving a, b, d, e, z.
  // "e" has the same content as in the first push but must be sent again, since the phone's delete
  // was applied after it. The materiel table is left out and keeps its content.
  const json delta = {
      {"revision_base", revisionDe(poussee)},
      {"tables",
       {{"joueurs",
         {{"retirees", json::array({"c"})},
          {"fiches",
           json::array({fiche("a", "A2"), fiche("b", "B"), fiche("e", "E"),
                        fiche("z", "Du téléphone")})},
          {"positions", json::array({0, 1, 3, 4})}}}}},
      {"structure", apres["structure"]},
      {"tombstones", apres["tombstones"]}};
  const auto partielle = service_->majSnapshotDelta(delta.dump());
  ASSERT_TRUE(partielle.ok()) << partielle.erreur();
  const std::string lu = lire(jeton);
  const auto revision = revisionDe(partielle).get<std::uint64_t>();
  // The comma after the number makes the match exact: without it, revision 4 would also be found
  // in 40.
  EXPECT_NE(lu.find("\"revision\":" + std::to_string(revision) + ","),
            std::string::npos);

  const auto complete = service_->majSnapshot(apres.dump());
  ASSERT_TRUE(complete.ok());
  // The whole push takes the next number even though the data is the same. This must hold before
  // the replacement below, which looks for that exact number in the text and would throw if it
  // were absent.
  ASSERT_EQ(revisionDe(complete).get<std::uint64_t>(), revision + 1);
  std::string attendu = lire(jeton);
  const std::string marque = "\"revision\":" + std::to_string(revision + 1);
  // The revision is the one permitted difference, so it is set back to the partial push's number
  // before the two bodies are compared byte for byte.
  attendu.replace(attendu.find(marque), marque.size(),
                  "\"revision\":" + std::to_string(revision));
  EXPECT_EQ(lu, attendu);
  EXPECT_FALSE(json::parse(lu)["tables"].contains("inconnue"));
}

// The notices of phones' changes the principal set aside reach every phone
// with the snapshot, whole or partial push, in the members' name order.
TEST_F(SnapshotPartielTest, RelaieLesChangementsMisDeCote) {
  const std::string jeton = connecter("alice");
  const json refus = json::array({{{"op_uuid", "o1"},
                                   {"table", "joueurs"},
                                   {"fiche_id", "a"},
                                   {"libelle", "Joueurs · J-1 Awa"},
                                   {"raison", "conflit"},
                                   {"horodatage", 1767520800000}}});
  json s = snapshotAvec(json::array({fiche("a", "A")}), "FC");
  s["refus_mutations"] = refus;
  const auto poussee = service_->majSnapshot(s.dump());
  ASSERT_TRUE(poussee.ok());
  json lu = json::parse(lire(jeton));
  EXPECT_EQ(lu["refus_mutations"], refus);
  const std::string texte = lire(jeton);
  // The order is checked on the raw text, because comparing parsed objects would not reveal it.
  EXPECT_LT(texte.find("\"ok\""), texte.find("\"refus_mutations\""));
  EXPECT_LT(texte.find("\"refus_mutations\""), texte.find("\"revision\""));

  json plus = refus;
  plus.push_back({{"op_uuid", "o2"},
                  {"table", "joueurs"},
                  {"fiche_id", "b"},
                  {"libelle", "Joueurs · J-2"},
                  {"raison", "supprimee"},
                  {"horodatage", 1767520801000}});
  // This delta has no tables, structure or tombstones, so a partial push may carry the notices
  // alone. The list sent replaces the previous one instead of being added to it: "o1" is in both
  // pushes and must come out once.
  const json delta = {{"revision_base", revisionDe(poussee)},
                      {"refus_mutations", plus}};
  ASSERT_TRUE(service_->majSnapshotDelta(delta.dump()).ok());
  EXPECT_EQ(json::parse(lire(jeton))["refus_mutations"], plus);
}

// Each refused push must leave the phone's answer identical to the last byte, revision included.
TEST_F(SnapshotPartielTest, RefusSansRienChanger) {
  const std::string jeton = connecter("alice");
  const auto poussee = service_->majSnapshot(
      snapshotAvec(json::array({fiche("a", "A"), fiche("c", "C")}), "FC")
          .dump());
  ASSERT_TRUE(poussee.ok());
  const auto base = revisionDe(poussee).get<std::uint64_t>();
  const auto table = [](const json &t) { return json{{"joueurs", t}}; };
  // Every delta built here also renames the organisation. If the service applied the structure
  // before finding the fault in the tables, the new name would show up in the next read.
  const auto partiel = [&](std::uint64_t b, const json &tables) {
    return json{{"revision_base", b},
                {"tables", tables},
                {"structure", {{"nomOrganisme", "Autre"}}}}
        .dump();
  };
  // This addition is valid in itself, "b" going between "a" and "c". When it is refused, the cause
  // can only be the base revision or the waiting change.
  const json ajout = {{"fiches", json::array({fiche("b", "B")})},
                      {"positions", json::array({1})}};
  // Each entry breaks one rule. The table holds "a" and "c", so adding one record makes three and
  // the last valid position is 2; the case with position 3 is the first value outside. Positions
  // must strictly increase, so 1 followed by 1 fails, and there must be one position per record.
  // An id may not be both removed and sent in the same delta.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"autre base", partiel(base - 1, table(ajout))},
      {"pas un objet", "[1]"},
      {"JSON coupé", "{\"revision_base\":"},
      {"position hors table",
       partiel(base, table({{"fiches", json::array({fiche("b", "B")})},
                            {"positions", json::array({3})}}))},
      {"positions non croissantes",
       partiel(base, table({{"fiches",
                             json::array({fiche("b", "B"), fiche("d", "D")})},
                            {"positions", json::array({1, 1})}}))},
      {"tailles différentes",
       partiel(base, table({{"fiches", json::array({fiche("b", "B")})},
                            {"positions", json::array()}}))},
      {"fiche sans identifiant",
       partiel(base, table({{"fiches", json::array({{{"nom", "?"}}})},
                            {"positions", json::array({0})}}))},
      {"identifiant en double",
       partiel(base, table({{"retirees", json::array({"b"})},
                            {"fiches", json::array({fiche("b", "B")})},
                            {"positions", json::array({0})}}))},
      {"imbrication trop profonde", std::string(300, '[')},
  };
  const std::string avant = lire(jeton);
  for (const auto &[nom, texte] : cas) {
    const auto r = service_->majSnapshotDelta(texte);
    EXPECT_FALSE(r.ok()) << nom;
    EXPECT_EQ(lire(jeton), avant) << nom;
  }

  // A change still waiting for the pull is laid over its table: only a
  // whole push can rebuild that table, so a partial one is refused there
  // and accepted elsewhere.
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u1"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", fiche("q", "Q")}})
                .code,
            200);
  // The base is still the number given by the last push: a phone's change made since then does not
  // make it outdated, as the accepted push on materiel below shows. The refusal comes from the
  // table alone.
  const auto refus = service_->majSnapshotDelta(partiel(base, table(ajout)));
  ASSERT_FALSE(refus.ok());
  EXPECT_EQ(refus.erreur(), "Envoi partiel refusé : modifications en attente "
                            "sur la table joueurs.");
  const auto ailleurs = service_->majSnapshotDelta(
      partiel(base, {{"materiel",
                      {{"fiches", json::array({fiche("m0", "Plots")})},
                       {"positions", json::array({0})}}}}));
  ASSERT_TRUE(ailleurs.ok()) << ailleurs.erreur();
  const json lu = json::parse(lire(jeton));
  EXPECT_EQ(lu["tables"]["materiel"][0]["id"], "m0");
  // The waiting change is still laid over its own table after a partial push on another one.
  EXPECT_EQ(lu["tables"]["joueurs"].back()["id"], "q");
}

// Two thousand nearly identical records give a body large and repetitive enough for the size
// comparison to mean something.
TEST_F(SnapshotPartielTest, GzipSelonAcceptEncoding) {
  const std::string jeton = connecter("alice");
  json joueurs = json::array();
  for (int i = 0; i < 2000; ++i) {
    joueurs.push_back(fiche("j" + std::to_string(10000 + i), "Joueur"));
  }
  ASSERT_TRUE(service_->majSnapshot(snapshotAvec(joueurs, "FC").dump()).ok());
  // The request is written by hand so that the test decides whether an Accept-Encoding header
  // exists at all; an empty argument sends none.
  const auto demander = [&](const std::string &encodages) {
    std::string brut = "GET /api/wifi/snapshot HTTP/1.1\r\nHost: "
                       "127.0.0.1:" +
                       std::to_string(port_) + "\r\nAuthorization: Bearer " +
                       jeton + "\r\n";
    if (!encodages.empty()) {
      brut += "Accept-Encoding: " + encodages + "\r\n";
    }
    return decouper(envoyerBrut(port_, brut + "\r\n"));
  };
  auto clair = demander("");
  ASSERT_EQ(clair.code, 200);
  EXPECT_EQ(clair.entetes.count("Content-Encoding"), 0U);
  // Vary is expected on the plain answer too. Otherwise a cache could store one form and hand it
  // to a client that asked for the other.
  EXPECT_EQ(clair.entetes["Vary"], "Accept-Encoding");
  for (int tour = 0; tour < 2; ++tour) { // the second from the cached pieces
    auto gz = demander("gzip, deflate");
    ASSERT_EQ(gz.code, 200);
    EXPECT_EQ(gz.entetes["Content-Encoding"], "gzip");
    EXPECT_EQ(gz.entetes["Vary"], "Accept-Encoding");
    // The compressed body must be less than a fifth of the plain one, and the next check proves
    // that nothing was lost.
    EXPECT_LT(gz.corps.size() * 5, clair.corps.size());
    EXPECT_EQ(inflerGzip(gz.corps), clair.corps);
  }
  // A weight of zero is an explicit refusal in HTTP, so naming gzip is not enough to receive it.
  EXPECT_EQ(demander("gzip;q=0, identity").entetes.count("Content-Encoding"),
            0U);
}

// Follows one phone's ETag through its life: it matches while nothing changes, stops matching
// after a phone's change or a push, and gives no access once the session is revoked.
TEST_F(SnapshotPartielTest, ValidateurConnuDonne304SansCorps) {
  const std::string jeton = connecter("alice");
  const auto demander = [&](const std::string &validateurs,
                            const std::string &encodages = "") {
    std::string brut = "GET /api/wifi/snapshot HTTP/1.1\r\nHost: 127.0.0.1:" +
                       std::to_string(port_) + "\r\nAuthorization: Bearer " +
                       jeton + "\r\n";
    if (!validateurs.empty()) {
      brut += "If-None-Match: " + validateurs + "\r\n";
    }
    if (!encodages.empty()) {
      brut += "Accept-Encoding: " + encodages + "\r\n";
    }
    return decouper(envoyerBrut(port_, brut + "\r\n"));
  };
  auto complet = demander("");
  ASSERT_EQ(complet.code, 200);
  const std::string etiquette = complet.entetes["ETag"];
  const auto revision = complet.enJson()["revision"].get<std::uint64_t>();
  // The tag holds the revision, a hyphen and a further part, for example "r42-ab12". The number
  // alone is not a valid validator, which the unknown cases below check.
  ASSERT_TRUE(etiquette.starts_with("\"r" + std::to_string(revision) + "-"))
      << etiquette;

  // The tag must be recognised as it is, with the weak prefix, and as a later item of a list.
  for (const std::string &connu :
       {etiquette, "W/" + etiquette, "\"r1-x\", " + etiquette}) {
    // The same tag is valid whether or not gzip is requested, and the 304 carries neither a length
    // nor an encoding, since it has no body.
    for (const std::string &encodages : {std::string(), std::string("gzip")}) {
      auto r = demander(connu, encodages);
      EXPECT_EQ(r.code, 304) << connu;
      EXPECT_EQ(r.ligneStatut, "HTTP/1.1 304 Not Modified");
      EXPECT_TRUE(r.corps.empty());
      EXPECT_EQ(r.entetes.count("Content-Length"), 0U);
      EXPECT_EQ(r.entetes.count("Content-Encoding"), 0U);
      EXPECT_EQ(r.entetes["ETag"], etiquette);
    }
  }
  // Not our validator, or an older one: the whole answer, never an error.
  const std::string sansExecution = "\"r" + std::to_string(revision) + "\"";
  // These include the bare number with and without quotes, the tag without its closing quote, and
  // 5000 quotes in a row to stress the parser. The star is treated as unknown too, so it gets the
  // full body.
  for (const std::string &inconnu :
       {sansExecution, std::to_string(revision), std::string("*"),
        std::string("\"\""), std::string("n'importe quoi"),
        etiquette.substr(0, etiquette.size() - 1), std::string(5000, '"')}) {
    const auto r = demander(inconnu);
    EXPECT_EQ(r.code, 200) << inconnu;
    EXPECT_EQ(r.corps, complet.corps) << inconnu;
  }
  const auto muee = muter(jeton, {{"op_uuid", "o-1"},
                                  {"type", "upsert"},
                                  {"table", "joueurs"},
                                  {"record", fiche("j9", "Neuf")}});
  ASSERT_EQ(muee.code, 200) << muee.corps;
  // A phone's change alone, with no push from the principal, must be enough to outdate the tag;
  // the new tag then gives a 304 in its turn.
  auto apres = demander(etiquette);
  ASSERT_EQ(apres.code, 200);
  EXPECT_NE(apres.entetes["ETag"], etiquette);
  EXPECT_EQ(apres.enJson()["tables"]["joueurs"].back()["id"], "j9");
  EXPECT_EQ(demander(apres.entetes["ETag"]).code, 304);

  // The principal's refusals travel with the snapshot, in name order.
  json avecRefus = snapshotDeBase();
  avecRefus["refus_mutations"] = json::array({{{"op_uuid", "o-1"},
                                               {"table", "joueurs"},
                                               {"fiche_id", "j9"},
                                               {"libelle", "Neuf"},
                                               {"raison", "conflit"}}});
  ASSERT_TRUE(service_->majSnapshot(avecRefus.dump()).ok());
  auto refus = demander(apres.entetes["ETag"]);
  ASSERT_EQ(refus.code, 200);
  EXPECT_EQ(refus.enJson()["refus_mutations"], avecRefus["refus_mutations"]);
  EXPECT_LT(refus.corps.find("\"ok\""),
            refus.corps.find("\"refus_mutations\""));
  EXPECT_LT(refus.corps.find("\"refus_mutations\""),
            refus.corps.find("\"revision\""));
  // Keeps the tag that is current at this point. With a live session it would give a 304, so the
  // 401 that follows proves the order of the two checks.
  apres = refus;

  // The session is checked before the validator.
  service_->revoquerSession(jeton);
  EXPECT_EQ(demander(apres.entetes["ETag"]).code, 401);
}

// The token obtained before the restart is used again after it, so the 200 also shows that the
// session outlives the service object.
TEST_F(ServeurLanTest, ValidateurDAvantUnRedemarrageNeVautRien) {
  const std::string jeton = connecter("alice");
  const auto lire = [&](const std::string &validateur) {
    return decouper(envoyerBrut(
        port_, "GET /api/wifi/snapshot HTTP/1.1\r\nHost: 127.0.0.1:" +
                   std::to_string(port_) + "\r\nAuthorization: Bearer " +
                   jeton + "\r\nIf-None-Match: " + validateur + "\r\n\r\n"));
  };
  auto avant = lire("\"\"");
  ASSERT_EQ(avant.code, 200);
  const std::string etiquette = avant.entetes["ETag"];
  // Pushes are not written to the state file: after a restart the revision
  // read back can come to the same number with other data behind it.
  const auto revision = avant.enJson()["revision"].get<std::uint64_t>();
  // The running service is destroyed before a new one starts on the same dossier_.
  service_.reset();
  json autre = snapshotDeBase();
  autre["tables"]["joueurs"][0]["nom"] = "Autre";
  demarrerService(dossier_, autre);
  // The test depends on this equality: only when both runs reach the same revision does the answer
  // show that the tag tells them apart by something other than the number.
  ASSERT_EQ(json::parse(service_->etat())["revision"], revision);
  auto apres = lire(etiquette);
  ASSERT_EQ(apres.code, 200) << apres.corps;
  EXPECT_EQ(apres.enJson()["tables"]["joueurs"][0]["nom"], "Autre");
}

// Two changes are made after the tag is taken, so the partial answer has to gather everything
// since that revision and not just the last step.
TEST_F(SnapshotPartielTest, LecturePartielleDepuisUneRevisionLue) {
  const std::string jeton = connecter("alice");
  const auto lire = [&](const std::string &cible,
                        const std::string &validateur) {
    return decouper(envoyerBrut(
        port_, "GET " + cible + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                   std::to_string(port_) + "\r\nAuthorization: Bearer " +
                   jeton + "\r\nIf-None-Match: " + validateur + "\r\n\r\n"));
  };
  json depart =
      snapshotAvec(json::array({fiche("a", "A"), fiche("b", "B")}), "FC");
  ASSERT_TRUE(service_->majSnapshot(depart.dump()).ok());
  auto complet = lire("/api/wifi/snapshot", "\"\"");
  ASSERT_EQ(complet.code, 200);
  const std::string tenu = complet.entetes["ETag"];
  const auto base = complet.enJson()["revision"];

  ASSERT_EQ(muter(jeton, {{"op_uuid", "o-c"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", fiche("c", "C")}})
                .code,
            200);
  ASSERT_EQ(muter(jeton, {{"op_uuid", "o-a"},
                          {"type", "delete"},
                          {"table", "joueurs"},
                          {"id", "a"}})
                .code,
            200);
  const auto partiel = lire("/api/wifi/snapshot?partiel=1", tenu);
  ASSERT_EQ(partiel.code, 200) << partiel.corps;
  const json p = partiel.enJson();
  EXPECT_EQ(p["partiel"], true);
  EXPECT_EQ(p["revision_base"], base);
  EXPECT_EQ(p["compte"]["identifiant"], "alice");
  EXPECT_FALSE(p.contains("tombstones"));
  ASSERT_EQ(p["tables"].size(), 1U); // materiel did not change
  // The table went from a, b to b, c. "a" is listed as removed, "c" as sent, and the unchanged "b"
  // appears in neither list.
  EXPECT_EQ(p["tables"]["joueurs"]["retirees"], json::array({"a"}));
  ASSERT_EQ(p["tables"]["joueurs"]["fiches"].size(), 1U);
  EXPECT_EQ(p["tables"]["joueurs"]["fiches"][0]["id"], "c");
  EXPECT_EQ(p["tables"]["joueurs"]["fiches"][0]["version_enregistrement"], 1);

  // Without the request, from another run, or from an unknown revision:
  // the whole answer.
  const std::string autreExecution =
      "\"r" + base.dump() + "-0000000000000000\"";
  // The absence of "partiel" together with the presence of "tombstones" marks a whole answer,
  // since the partial one above had the first and lacked the second.
  for (const auto &[cible, validateur] :
       std::vector<std::pair<std::string, std::string>>{
           {"/api/wifi/snapshot", tenu},
           {"/api/wifi/snapshot?partiel=1", autreExecution},
           {"/api/wifi/snapshot?partiel=1", "\"r999999-x\""},
           {"/api/wifi/snapshot?partiel=1", "n'importe quoi"}}) {
    const auto r = lire(cible, validateur);
    ASSERT_EQ(r.code, 200) << validateur;
    EXPECT_FALSE(r.enJson().contains("partiel")) << validateur;
    EXPECT_TRUE(r.enJson().contains("tombstones")) << validateur;
  }

  // Records that cannot be told apart by id travel as the whole table.
  json doublons = depart;
  doublons["tables"]["materiel"] =
      json::array({fiche("m1", "Un"), fiche("m1", "Deux")});
  ASSERT_TRUE(service_->majSnapshot(doublons.dump()).ok());
  // The tag is still the one from the start of the test, now older than a whole push as well, and
  // it still earns a partial answer. The table with two "m1" records comes under "toutes",
  // complete and in order, in place of lists of removed and sent records.
  const auto entier = lire("/api/wifi/snapshot?partiel=1", tenu);
  ASSERT_EQ(entier.code, 200);
  EXPECT_EQ(entier.enJson()["tables"]["materiel"]["toutes"],
            doublons["tables"]["materiel"]);
}

TEST(ValidateurNomme, SelonIfNoneMatch) {
  const std::string v = validateurSnapshot(42, "ab12");
  EXPECT_EQ(v, "\"r42-ab12\"");
  EXPECT_EQ(validateurSnapshot(7, ""), "\"r7\"");
  // Spaces around the commas are ignored, but the rest is strict: both quotes are required, the
  // weak prefix must be a capital W, and a list of empty items matches nothing.
  const std::vector<std::pair<std::string, bool>> cas = {
      {v, true},
      {"W/" + v, true},
      {"\"r1\",  " + v + " ,\"r3\"", true},
      {"", false},
      {"*", false},
      {"\"r42\"", false},
      {"r42-ab12", false},
      {"\"r42-ab12", false},
      {",,,", false},
      {"w/" + v, false},
  };
  for (const auto &[entete, attendu] : cas) {
    EXPECT_EQ(validateurNomme(entete, v), attendu) << entete;
  }
  // Here the revision may be any number as long as the run matches: in the list, "r1-zz" is
  // skipped for its run and 9 is returned. A missing or non-numeric revision gives nothing, and so
  // does one above the 64-bit limit of about 1.8e19, instead of a wrapped value.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>>
      revisions = {
          {v, 42},
          {"W/" + v, 42},
          {"\"r1-zz\", \"r9-ab12\"", 9},
          {"\"r42\"", std::nullopt},
          {"\"r42-zz\"", std::nullopt},
          {"\"r-ab12\"", std::nullopt},
          {"\"rx1-ab12\"", std::nullopt},
          {"\"r99999999999999999999999-ab12\"", std::nullopt},
          {"*", std::nullopt},
      };
  for (const auto &[entete, attendue] : revisions) {
    EXPECT_EQ(revisionNommee(entete, "ab12"), attendue) << entete;
  }
  EXPECT_EQ(revisionNommee(v, ""), std::nullopt);
}

// The name is compared without regard to case but as a whole word, so "xgzip" does not count. Zero
// is recognised however it is written, "0" or "0.000", and with a space after the semicolon, while
// any positive weight accepts.
TEST(AccepteGzip, SelonLEntete) {
  const std::vector<std::pair<std::string, bool>> cas = {
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"br;q=1.0, GZIP", true},
      {"*", true},
      {"gzip;q=0.5", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"deflate, br", false},
      {"", false},
      {"xgzip", false},
  };
  for (const auto &[entete, attendu] : cas) {
    EXPECT_EQ(accepteGzip(entete), attendu) << entete;
  }
}

} // namespace
} // namespace kalvor::lan::test
