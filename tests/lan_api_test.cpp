// Team API, sessions, mutations, snapshot pushes and the state file, through
// the real server on loopback.
#include "lan/commandes_lan.h"
#include "lan_outils_test.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include <sys/resource.h>

namespace kalvor::lan::test {
namespace {

// The parameter is a copy, so the caller's entry keeps its seq. The number depends on how many
// changes were queued before, so the test checks it on its own and compares the other members
// exactly.
json sansNumero(json j) {
  j.erase("seq");
  return j;
}

// Lets a case state a whole reply without the counter that moves as the service changes. Erasing
// an absent key does nothing, but erase by key throws on a value that is not an object, so a reply
// of another shape fails the test instead of passing unnoticed.
json sansRevision(json j) {
  j.erase("revision");
  return j;
}

// The cases run in order against one service, so a case sees what earlier ones changed: redeeming
// 123456 leaves its mark for the final pull. Alice has three refused sign-ins here, fewer than the
// five wrong tries after which DevinerLePinCouteDesDelaisQuiDoublent gets 429. Adding more failing
// cases for her would change the expected codes.
TEST_F(ServeurLanTest, SelRejoindreEtConnexionSelonLesTables) {
  struct Cas {
    std::string methode, cible;
    json corps;
    int code;
    json attendu; // the whole body, revision left out
  };
  const auto erreur = [](const char *m) {
    return json{{"ok", false}, {"erreur", m}};
  };
  auto inactif = snapshotDeBase();
  // Olga is revoked but has a PIN hash, and the login case below sends that same hash. Her 403
  // therefore comes from the revocation and not from a wrong PIN.
  inactif["comptes"].push_back(json{{"id", "c-off"},
                                    {"identifiant", "olga"},
                                    {"actif", false},
                                    {"pin_hash_hex", PIN_ALICE}});
  // Each added invitation reaches a different refusal. 111111 is active but its account is revoked
  // (403), 222222 is cancelled though its account exists (400), and 333333 is active but names an
  // account that is nowhere in the list (404).
  inactif["invitations"].push_back(
      json{{"code", "111111"}, {"identifiant", "olga"}, {"statut", "active"}});
  inactif["invitations"].push_back(
      json{{"code", "222222"}, {"identifiant", "nina"}, {"statut", "annulee"}});
  inactif["invitations"].push_back(json{
      {"code", "333333"}, {"identifiant", "personne"}, {"statut", "active"}});
  ASSERT_TRUE(service_->majSnapshot(inactif.dump()).ok());

  // The first case shows the lookup is forgiving: the query value +%20ALICE%20 decodes to two
  // spaces, ALICE and a space, and still finds alice, with another parameter in front. A login
  // body that is not JSON is answered like an unknown account, not as a parse error. Nina's login
  // gives a new salt and a new PIN hash but no new password hash, so the first access is refused
  // as incomplete.
  const std::vector<Cas> cas = {
      {"GET", "/api/wifi/salt?x=1&identifiant=+%20ALICE%20", nullptr, 200,
       json{{"ok", true},
            {"sel_hex", "00112233445566778899aabbccddeeff"},
            {"a_mot_de_passe", true},
            {"premier_acces", false}}},
      {"GET", "/api/wifi/salt?identifiant=sam", nullptr, 200,
       json{{"ok", true},
            {"sel_hex", "00112233445566778899aabbccddeeff"},
            {"a_mot_de_passe", false},
            {"premier_acces", false}}},
      {"GET", "/api/wifi/salt?identifiant=Olga", nullptr, 403,
       erreur("Ce compte a été révoqué par le Propriétaire.")},
      {"GET", "/api/wifi/salt?identifiant=", nullptr, 404,
       erreur("Identifiant collaborateur introuvable sur l'appareil maître.")},
      {"POST", "/api/wifi/rejoindre", json{{"code", "999999"}}, 404,
       erreur("Code d'invitation introuvable sur l'appareil maître.")},
      {"POST", "/api/wifi/rejoindre", json{{"code", "222222"}}, 400,
       erreur("Cette invitation a été annulée.")},
      {"POST", "/api/wifi/rejoindre", json{{"code", "333333"}}, 404,
       erreur("Compte collaborateur associé introuvable.")},
      {"POST", "/api/wifi/rejoindre", json{{"code", "111111"}}, 403,
       erreur("Ce compte collaborateur a été révoqué.")},
      {"POST", "/api/wifi/rejoindre", json{{"code", " 123456 "}}, 200,
       json{{"ok", true},
            {"identifiant", "nina"},
            {"nom_complet", "Nom nina"},
            {"role", "operateur"},
            {"premier_acces", true},
            {"a_mot_de_passe", true},
            {"sel_hex", "00112233445566778899aabbccddeeff"}}},
      {"POST", "/api/wifi/login", "pas du json", 401,
       erreur("Identifiant introuvable sur l'appareil maître.")},
      {"POST", "/api/wifi/login",
       json{{"identifiant", "olga"}, {"pin_hash_hex", PIN_ALICE}}, 403,
       erreur("Ce compte collaborateur a été révoqué par le Propriétaire.")},
      {"POST", "/api/wifi/login",
       json{{"identifiant", "alice"}, {"pin_hash_hex", PIN_AUTRE}}, 401,
       erreur("Code PIN incorrect.")},
      {"POST", "/api/wifi/login", json{{"identifiant", "alice"}}, 401,
       erreur("Code PIN incorrect.")},
      {"POST", "/api/wifi/login",
       json{{"identifiant", "alice"},
            {"pin_hash_hex", PIN_ALICE},
            {"mot_de_passe_hash_hex", PIN_AUTRE}},
       401, erreur("Mot de passe incorrect.")},
      {"POST", "/api/wifi/login",
       json{{"identifiant", "nina"},
            {"pin_hash_hex", PIN_ALICE},
            {"mot_de_passe_hash_hex", MDP_ALICE},
            {"nouveau_sel_hex", "ff"},
            {"nouveau_pin_hash_hex", "ee"}},
       400,
       erreur("Premier accès : vous devez définir votre nouveau mot de passe "
              "personnel (6+ caractères) et votre nouveau PIN à 6 chiffres.")},
      {"POST", "/api/wifi/logout", nullptr, 200, json{{"ok", true}}},
  };
  for (const auto &c : cas) {
    // A null body is sent as nothing and a string as its raw characters. Dumping the string
    // instead would put quotes around it, and "pas du json" would then reach the server as valid
    // JSON.
    const std::string corps =
        c.corps.is_null() ? ""
                          : (c.corps.is_string() ? c.corps.get<std::string>()
                                                 : c.corps.dump());
    // The login route answers 400 to a body that carries the bare hashes, as
    // UneConnexionCaptureeNeSeRejouePas shows. Login cases therefore go through connexion, which
    // lets the table list plain hashes and still reach the PIN and password checks.
    const auto r = c.cible == "/api/wifi/login"
                       ? connexion(port_, corps)
                       : requete(port_, c.methode, c.cible, corps);
    EXPECT_EQ(r.code, c.code) << c.cible << " " << corps;
    EXPECT_EQ(sansRevision(r.enJson()), c.attendu) << c.cible << " " << corps;
  }
  // Redeeming marked the invitation and raised the change flag.
  const auto tirage = tirerEtAcquitter(*service_);
  // The three invitations added above were appended, so index 0 is still the first one of the base
  // snapshot. Redeeming a code only reserves it; it becomes "consommee" at the completed first
  // sign-in, as the personalisation test checks.
  EXPECT_EQ(tirage["invitations_maj"][0]["statut"], "reservee");
  // Null means no account changed. The refused logins, nina's incomplete first access among them,
  // must leave nothing for the principal to take over.
  EXPECT_TRUE(tirage["comptes_maj"].is_null());
}

TEST_F(ServeurLanTest, ConnexionDifferenteCasseEtCompteSansMotDePasse) {
  // The identifier has spaces and capitals to show that sign-in normalises it as the salt route
  // does. The label is 100 x plus a two-byte é, 102 bytes in all, and the stored label checked
  // below is its first 80 characters.
  const auto r =
      connexion(port_, json{{"identifiant", "  ALICE "},
                            {"pin_hash_hex", PIN_ALICE},
                            {"mot_de_passe_hash_hex", MDP_ALICE},
                            {"device_label", std::string(100, 'x') + "é"}}
                           .dump());
  ASSERT_EQ(r.code, 200) << r.corps;
  const json corps = r.enJson();
  // 64 lowercase hexadecimal digits, that is 32 bytes. The search for any character outside that
  // alphabet must find none.
  EXPECT_EQ(corps["token"].get<std::string>().size(), 64U);
  EXPECT_EQ(
      corps["token"].get<std::string>().find_first_not_of("0123456789abcdef"),
      std::string::npos);
  // The account sent back to the phone is a reduced copy: the PIN hash and the salt are left out
  // of it.
  EXPECT_FALSE(corps["compte"].contains("pin_hash_hex"));
  EXPECT_FALSE(corps["compte"].contains("sel_hex"));
  EXPECT_EQ(corps["structure"]["nomOrganisme"], "FC Quartier");
  const auto statut = json::parse(service_->etat());
  ASSERT_EQ(statut["sessions"].size(), 1U);
  EXPECT_EQ(statut["sessions"][0]["device_label"], std::string(80, 'x'));
  // The clock only moves when a test moves it, so the expiry can be compared exactly: sign-in time
  // plus 86,400,000 ms, which is 24 hours.
  EXPECT_EQ(statut["sessions"][0]["expire_le_ms"], DEBUT_MS + 86400000);

  // Sam has no password, as the salt route says with a_mot_de_passe false. The meaningless
  // password hash sent here must not stop the sign-in; the PIN alone decides.
  const auto sam = connexion(port_, json{{"identifiant", "sam"},
                                         {"pin_hash_hex", PIN_ALICE},
                                         {"mot_de_passe_hash_hex", "nimporte"},
                                         {"sans_mdp", true}}
                                        .dump());
  EXPECT_EQ(sam.code, 200);
  // Two sign-ins never share a token.
  EXPECT_NE(sam.enJson()["token"], corps["token"]);
}

TEST_F(ServeurLanTest, PremierAccesPersonnaliseEtInvitationConsommee) {
  // A first access needs the new salt, the new PIN hash and the new password hash together, next
  // to the old secrets that prove who is asking. Without the third one the table test above gets a
  // 400. The invitation code travels in the same request, so the sign-in can consume it.
  const auto r =
      connexion(port_, json{{"identifiant", "nina"},
                            {"pin_hash_hex", PIN_ALICE},
                            {"mot_de_passe_hash_hex", MDP_ALICE},
                            {"code_invite", "123456"},
                            {"nouveau_sel_hex", "5e15"},
                            {"nouveau_pin_hash_hex", std::string(64, '9')},
                            {"nouveau_mdp_hash_hex", std::string(64, '3')}}
                           .dump());
  ASSERT_EQ(r.code, 200) << r.corps;
  EXPECT_FALSE(r.enJson()["compte"]["premier_acces"].get<bool>());
  // The salt route must serve the new salt at once. The next sign-in hashes with whatever this
  // route returns, so the old salt would no longer match the stored hashes.
  const auto sel = requete(port_, "GET", "/api/wifi/salt?identifiant=nina");
  EXPECT_EQ(sel.enJson()["sel_hex"], "5e15");
  EXPECT_FALSE(sel.enJson()["premier_acces"].get<bool>());
  // Consumed: the code no longer opens anything.
  const auto encore = requete(port_, "POST", "/api/wifi/rejoindre",
                              json{{"code", "123456"}}.dump());
  EXPECT_EQ(encore.code, 400);
  EXPECT_EQ(encore.enJson()["erreur"], "Cette invitation a déjà été utilisée.");
  // While the flags are up, a pushed snapshot does not undo the changes.
  ASSERT_TRUE(service_->majSnapshot(snapshotDeBase().dump()).ok());
  const auto tirage = tirerEtAcquitter(*service_);
  // comptes_maj is the account list in snapshot order, and nina is at index 3. The base snapshot
  // pushed just before still had her old hashes, so finding 9s and 3s here shows that the push did
  // not overwrite the pending change.
  EXPECT_EQ(tirage["comptes_maj"][3]["pin_hash_hex"], std::string(64, '9'));
  EXPECT_EQ(tirage["comptes_maj"][3]["mot_de_passe_hash_hex"],
            std::string(64, '3'));
  EXPECT_EQ(tirage["invitations_maj"][0]["statut"], "consommee");
  // The first pull was acknowledged, which lowers the flag, so a second pull has no account list
  // to hand over.
  EXPECT_TRUE(tirerEtAcquitter(*service_)["comptes_maj"].is_null());
}

TEST_F(ServeurLanTest, InvitationExpireeResteExpiree) {
  // Fifteen minutes are 900,000 ms, so the clock stands one millisecond past the end of the
  // invitation.
  horloge_ = DEBUT_MS + 900001;
  // The second try must read the same as the first. The first one may turn the stored status to
  // "expiree", and the refusal after that has to give the same reason, not a generic one.
  for (int i = 0; i < 2; ++i) {
    const auto r = requete(port_, "POST", "/api/wifi/rejoindre",
                           json{{"code", "123456"}}.dump());
    EXPECT_EQ(r.code, 400);
    EXPECT_EQ(r.enJson()["erreur"],
              "Cette invitation de 15 minutes a expiré. "
              "Demandez-en une nouvelle au propriétaire.");
  }
  EXPECT_EQ(tirerEtAcquitter(*service_)["invitations_maj"][0]["statut"],
            "expiree");
}

TEST_F(ServeurLanTest, SessionsInactiviteDureeEtRevocation) {
  // Reading the snapshot needs a session and also counts as use of it, so each successful call
  // restarts the five-minute idle period.
  const auto lire = [&](const std::string &jeton) {
    return requete(port_, "GET", "/api/wifi/snapshot", "", jeton);
  };
  // A request without a token and one with a token the server does not know are told apart in the
  // message.
  EXPECT_EQ(lire("").enJson()["erreur"], "Jeton de session manquant.");
  EXPECT_EQ(lire(std::string(64, '0')).enJson()["erreur"],
            "Session inconnue ou expirée.");

  const std::string jeton = connecter("alice");
  // Exactly 300,000 ms idle is still accepted. The read that follows restarts the period, so the
  // next step of 300,001 ms is measured from that read and is the first to go over the limit.
  horloge_ += 300000;
  const auto ok = lire(jeton);
  ASSERT_EQ(ok.code, 200);
  EXPECT_EQ(ok.enJson()["compte"]["identifiant"], "alice");
  EXPECT_EQ(ok.enJson()["tables"]["joueurs"][0]["id"], "j1");
  horloge_ += 300001;
  const auto inactive = lire(jeton);
  EXPECT_EQ(inactive.code, 401);
  EXPECT_EQ(inactive.enJson()["erreur"],
            "Session expirée après 5 minutes d'inactivité.");
  // Ended for good, and it keeps saying why.
  EXPECT_EQ(lire(jeton).enJson()["erreur"],
            "Session expirée après 5 minutes d'inactivité.");
  horloge_ += 1;
  EXPECT_EQ(lire(jeton).code, 401);

  // Used every four minutes, it still ends after 24 hours.
  const std::string jour = connecter("alice");
  const std::int64_t debut = horloge_.load();
  // 86,400,000 / 240,000 is 360, and the bound is exclusive, so the loop makes 359 reads, the last
  // one 240,000 ms before the 24 hours are up. No gap reaches the five-minute idle limit.
  for (std::int64_t t = debut + 240000; t < debut + 86400000; t += 240000) {
    horloge_ = t;
    // Calls the service directly, without a connection, because hundreds of requests follow each
    // other here and only the session rules matter. The fourth member is the session token.
    ASSERT_EQ(service_
                  ->traiter(RequeteHttp{"GET", "/api/wifi/snapshot", "", jour,
                                        "", "", "", ""})
                  .code,
              200);
  }
  // The last read was 240,001 ms ago, still under the idle limit, so the refusal can only come
  // from the 24-hour maximum, and the message confirms it.
  horloge_ = debut + 86400001;
  EXPECT_EQ(lire(jour).enJson()["erreur"],
            "Session expirée (durée maximale de 24 heures atteinte).");

  // An account made inactive by a snapshot ends its sessions at once.
  const std::string oscar = connecter("oscar");
  // Alice's session is the control: the push below revokes oscar, the account at index 1, and her
  // session must survive it.
  const std::string autre = connecter("alice");
  auto snapshot = snapshotDeBase();
  snapshot["comptes"][1]["actif"] = false;
  ASSERT_TRUE(service_->majSnapshot(snapshot.dump()).ok());
  const auto revoque = lire(oscar);
  EXPECT_EQ(revoque.code, 401);
  EXPECT_EQ(revoque.enJson()["erreur"],
            "Ce compte a été révoqué par le Propriétaire.");
  EXPECT_EQ(lire(autre).code, 200);

  // Device revocation by the principal, and sign-out.
  service_->revoquerSession(autre);
  EXPECT_EQ(lire(autre).enJson()["erreur"],
            "Session révoquée par le Propriétaire.");
  const std::string dernier = connecter("alice");
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/logout", "", dernier).code, 200);
  EXPECT_EQ(lire(dernier).code, 401);
  // Five sessions were opened in this test and each ended in its own way: idle, too old, account
  // revoked, device revoked, signed out. The host's list must show none of them, even though a
  // late request is still told why its session ended.
  EXPECT_EQ(json::parse(service_->etat())["sessions"].size(), 0U);
}

TEST_F(ServeurLanTest, MutationsSelonLeRoleLaVersionEtLIdempotence) {
  // One session per right: lea can only read, oscar can write but not delete, and alice can do
  // both.
  const std::map<std::string, std::string> jetons = {
      {"alice", connecter("alice")},
      {"oscar", connecter("oscar")},
      {"lea", connecter("lea")}};
  // The record carries est_formation true on purpose. The server must store false whatever the
  // phone sends, which the loop checks on each accepted record.
  const auto fiche = [](const char *id) {
    return json{{"id", id}, {"nom", "N"}, {"est_formation", true}};
  };
  struct Cas {
    std::string qui;
    json mutation;
    int code;
    std::string erreur;         // checked when not empty
    std::optional<int> version; // stored version when accepted
  };
  // The stored j1 starts at version 5. Base 3 is older, so o6 conflicts, while o7 has the same
  // base but force, and gives 6. In o8 the base 7.0 counts as the integer 7; it is above the
  // stored 6, so the result is 8, one more than the larger of the two. For o9 the record does not
  // exist, so its base of 40 is ignored and it starts at 1. Lea's case has no record either, yet
  // the role refusal comes first.
  const std::vector<Cas> cas = {
      {"lea",
       {{"op_uuid", "o0"}, {"type", "upsert"}, {"table", "joueurs"}},
       403,
       "Rôle Lecteur : accès strictement en lecture seule.",
       {}},
      {"oscar",
       {{"op_uuid", "o1"},
        {"type", "delete"},
        {"table", "joueurs"},
        {"id", "j1"}},
       403,
       "Rôle Opérateur : suppression réservée au Gestionnaire ou au "
       "Propriétaire.",
       {}},
      {"alice",
       {{"op_uuid", ""}, {"type", "upsert"}, {"table", "joueurs"}},
       400,
       "Paramètres de mutation incomplets (table/op_uuid).",
       {}},
      {"alice",
       {{"op_uuid", "o2"}, {"type", "move"}, {"table", "joueurs"}},
       400,
       "Type de mutation inconnu.",
       {}},
      {"alice",
       {{"op_uuid", "o3"}, {"type", "delete"}, {"table", "joueurs"}},
       400,
       "Identifiant à supprimer manquant.",
       {}},
      {"alice",
       {{"op_uuid", "o4"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", "x"}},
       400,
       "Enregistrement manquant.",
       {}},
      {"alice",
       {{"op_uuid", "o5"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", {{"nom", "x"}}}},
       400,
       "Identifiant d'enregistrement manquant.",
       {}},
      {"alice",
       {{"op_uuid", "o6"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", fiche("j1")},
        {"base_version", 3}},
       409,
       "Conflit de version : cette fiche a été modifiée ailleurs.",
       {}},
      {"oscar",
       {{"op_uuid", "o7"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", fiche("j1")},
        {"base_version", 3},
        {"force", true}},
       200,
       "",
       6},
      {"oscar",
       {{"op_uuid", "o7"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", fiche("j1")}},
       200,
       "",
       {}},
      {"alice",
       {{"op_uuid", "o8"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"record", fiche("j1")},
        {"base_version", 7.0}},
       200,
       "",
       8},
      {"alice",
       {{"op_uuid", "o9"},
        {"type", "upsert"},
        {"table", "materiel"},
        {"record", fiche("m1")},
        {"base_version", 40}},
       200,
       "",
       1},
      {"alice",
       {{"op_uuid", "o10"},
        {"type", "delete"},
        {"table", "caisse"},
        {"id", "inconnu"}},
       200,
       "",
       {}},
  };
  // The starting revision is read rather than assumed, because sign-ins and the first push come
  // before it. From here each newly accepted change must raise it by exactly one, and refusals and
  // repeats by nothing.
  std::uint64_t revision =
      json::parse(service_->etat())["revision"].get<std::uint64_t>();
  std::vector<std::string> acceptees;
  for (const auto &c : cas) {
    const auto r = muter(jetons.at(c.qui), c.mutation);
    const json corps = r.enJson();
    const std::string op = c.mutation["op_uuid"];
    EXPECT_EQ(r.code, c.code) << op << " " << r.corps;
    if (!c.erreur.empty()) {
      EXPECT_EQ(corps["erreur"], c.erreur) << op;
      EXPECT_FALSE(corps["ok"].get<bool>());
    }
    // The second o7 is answered 200 but marked idempotent: it was applied once already, so it
    // neither raises the revision nor enters the queue. The list of accepted ids therefore ends as
    // o7, o8, o9, o10.
    if (c.code == 200 && !corps.contains("idempotent")) {
      EXPECT_EQ(corps["revision"], ++revision) << op;
      acceptees.push_back(op);
    }
    if (c.version) {
      EXPECT_EQ(corps["record"]["version_enregistrement"], *c.version) << op;
      EXPECT_EQ(corps["record"]["op_uuid"], op);
      EXPECT_FALSE(corps["record"]["est_formation"].get<bool>());
    }
  }
  // The conflict carried the stored record.
  const auto conflit = muter(jetons.at("alice"), {{"op_uuid", "o11"},
                                                  {"type", "upsert"},
                                                  {"table", "joueurs"},
                                                  {"record", fiche("j1")},
                                                  {"base_version", 2}});
  // Version 8 is the result of o7 and o8 (5, then 6, then 8). The phone gets the stored record
  // with the refusal, so it can show both sides of the conflict.
  EXPECT_EQ(conflit.enJson()["current"]["version_enregistrement"], 8);
  EXPECT_EQ(conflit.enJson()["conflit"], true);
  // None of the records sent has a creation date. It is still there after two overwrites, so an
  // update keeps the stored cree_le.
  EXPECT_EQ(conflit.enJson()["current"]["cree_le"], "2026-01-01T00:00:00.000Z");

  const auto tirage = tirerEtAcquitter(*service_);
  std::vector<std::string> tirees;
  for (const auto &m : tirage["mutations"]) {
    tirees.push_back(m["op_uuid"]);
  }
  // The principal must get the changes in the order they were accepted; in another order o8 could
  // be replayed before o7.
  EXPECT_EQ(tirees, acceptees);
  EXPECT_EQ(tirage["mutations"][0]["utilisateur"], "oscar");
  // Each entry carries the number the principal acknowledges it by.
  EXPECT_EQ(tirage["mutations"].back()["seq"], tirees.size());
  // The entry is compared whole, so any extra member would fail here. In particular a change sent
  // without base_version is queued without one.
  EXPECT_EQ(sansNumero(tirage["mutations"].back()),
            (json{{"op_uuid", "o10"},
                  {"type", "delete"},
                  {"table", "caisse"},
                  {"id", "inconnu"},
                  {"utilisateur", "alice"},
                  {"appareil", "Appareil collaborateur"}}));

  // The queue has just been acknowledged. The copy served to phones must keep the changes all the
  // same, and not fall back to the last pushed snapshot.
  const auto lu =
      requete(port_, "GET", "/api/wifi/snapshot", "", jetons.at("alice"))
          .enJson();
  EXPECT_EQ(lu["tables"]["materiel"][0]["id"], "m1");
  // Deleting an unknown id in a table that does not exist is accepted: it leaves a deletion marker
  // but does not create an empty table. That marker is the first one because o10 is the only
  // delete accepted here.
  EXPECT_FALSE(lu["tables"].contains("caisse"));
  EXPECT_EQ(lu["tombstones"][0]["deleted_by"], "alice");
  // The date comes from the test's clock, which has not moved, so it can be written out in full.
  EXPECT_EQ(lu["tombstones"][0]["deleted_at"], "2027-01-15T08:00:00.000Z");
}

// The mutation routes find a record by its place in the table. Every way a
// table changes (appends, deletions, a taken-back change, pushes that
// reorder it) must leave each later change on the right record: none
// doubled, none lost, none written over another.
TEST_F(ServeurLanTest, MutationsSurUneTableQuiBouge) {
  const std::string jeton = connecter("alice");
  // Each change needs an id of its own; a reused one would be answered as a repeat and not
  // applied.
  int numero = 0;
  // Force keeps version conflicts out of the way, so only the place where the record lands is
  // under test. ASSERT_EQ inside a lambda returns from the lambda only, so the test goes on to the
  // final comparison after a failure.
  const auto ecrire = [&](const std::string &id, const std::string &nom) {
    const auto r = muter(jeton, {{"op_uuid", "p" + std::to_string(++numero)},
                                 {"type", "upsert"},
                                 {"table", "joueurs"},
                                 {"record", {{"id", id}, {"nom", nom}}},
                                 {"force", true}});
    ASSERT_EQ(r.code, 200) << r.corps;
  };
  const auto effacer = [&](const std::string &id) {
    const auto r = muter(jeton, {{"op_uuid", "p" + std::to_string(++numero)},
                                 {"type", "delete"},
                                 {"table", "joueurs"},
                                 {"id", id}});
    ASSERT_EQ(r.code, 200) << r.corps;
  };
  // Gives each record as id=nom in table order, so one comparison catches a wrong order, a doubled
  // record, a lost one and a value written over the wrong record.
  const auto lus = [&] {
    std::vector<std::string> fiches;
    const auto lu =
        requete(port_, "GET", "/api/wifi/snapshot", "", jeton).enJson();
    for (const auto &f : lu["tables"]["joueurs"]) {
      fiches.push_back(f["id"].get<std::string>() + "=" +
                       f.value("nom", std::string()));
    }
    return fiches;
  };
  // The queue is pulled and acknowledged first. Otherwise the pending changes would be replayed
  // onto the pushed table, and it would not start as exactly the ids given here, each named P plus
  // its id.
  const auto pousser = [&](std::vector<std::string> ids) {
    (void)tirerEtAcquitter(*service_);
    json snapshot = snapshotDeBase();
    snapshot["tables"]["joueurs"] = json::array();
    for (const auto &id : ids) {
      snapshot["tables"]["joueurs"].push_back({{"id", id}, {"nom", "P" + id}});
    }
    ASSERT_TRUE(service_->majSnapshot(snapshot.dump()).ok());
  };

  pousser({"a", "b", "c"});
  ecrire("d", "D1");
  ecrire("d", "D2"); // the record just appended
  effacer("b");
  ecrire("c", "C2");
  // Step by step: a, b, c, then d appended at place 3 and rewritten there, then b removed, which
  // moves c from place 2 to 1 and d from 3 to 2. The write to c must follow it to its new place.
  EXPECT_EQ(lus(), (std::vector<std::string>{"a=Pa", "c=C2", "d=D2"}));
  // A push that reorders and drops records, then changes on moved ones,
  // the pushed newcomer first.
  pousser({"d", "a", "e"});
  ecrire("e", "E3");
  ecrire("a", "A3");
  ecrire("c", "C3");
  effacer("d");
  ecrire("a", "A4");
  // After the push the order is d, a, e. E3 goes to place 2 and A3 to place 1. The push had
  // dropped c, so C3 is appended as a new record. Removing d then moves each of the others down
  // one, and A4 must land on place 0.
  EXPECT_EQ(lus(), (std::vector<std::string>{"a=A4", "e=E3", "c=C3"}));
}

TEST_F(ServeurLanTest, SnapshotPousseGardeLesMutationsEnAttente) {
  const std::string jeton = connecter("alice");
  // Neither this change nor the deletion after it is pulled, so both are still in the queue when
  // the push arrives.
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u1"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", {{"id", "j2"}, {"nom", "Keita"}}}})
                .code,
            200);
  ASSERT_EQ(muter(jeton, {{"op_uuid", "u2"},
                          {"type", "delete"},
                          {"table", "joueurs"},
                          {"id", "j1"}})
                .code,
            200);
  // Built before the principal pulled: j2 absent, j1 present.
  ASSERT_TRUE(service_->majSnapshot(snapshotDeBase().dump()).ok());
  // Both pending changes were replayed onto the pushed copy: the deletion took j1 out again and
  // the write put j2 back. Without the replay, phones would see their accepted work vanish until
  // the principal's next push.
  auto lu = requete(port_, "GET", "/api/wifi/snapshot", "", jeton).enJson();
  ASSERT_EQ(lu["tables"]["joueurs"].size(), 1U);
  EXPECT_EQ(lu["tables"]["joueurs"][0]["id"], "j2");

  // A table that is not a list is refused for writing, the rest is served.
  auto casse = snapshotDeBase();
  // The push itself is accepted with this odd table. Only writing to it is refused, and reading
  // the snapshot still works, so one damaged table does not cut the phones off from the others.
  casse["tables"]["joueurs"] = "pas une liste";
  ASSERT_TRUE(service_->majSnapshot(casse.dump()).ok());
  const auto refus = muter(jeton, {{"op_uuid", "u3"},
                                   {"type", "upsert"},
                                   {"table", "joueurs"},
                                   {"record", {{"id", "j3"}}}});
  EXPECT_EQ(refus.code, 400);
  EXPECT_EQ(refus.enJson()["erreur"],
            "La table « joueurs » du partage n'est pas une liste : "
            "modification refusée.");
  EXPECT_EQ(requete(port_, "GET", "/api/wifi/snapshot", "", jeton).code, 200);
  auto invalide = service_->majSnapshot("{\"tables\":");
  ASSERT_FALSE(invalide.ok());
  // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
  // the parser's own wording free.
  EXPECT_EQ(invalide.erreur().rfind("Snapshot JSON invalide : ", 0), 0U);
}

TEST(FenetreOperations, GardeLesMilleDernieres) {
  // No state file here: a thousand durable writes would only slow the test.
  ServiceLan service(OptionsServiceLan{});
  ASSERT_TRUE(service.majSnapshot(snapshotDeBase().dump()).ok());
  const auto envoyer = [&](const RequeteHttp &r) {
    return json::parse(service.traiter(r).corps);
  };
  const std::string jeton = jetonDirect(service, "alice");
  // The same record is written each time and without a base version, so nothing but the op_uuid
  // decides whether a call is applied or answered as a repeat.
  const auto muter = [&](const std::string &op) {
    return envoyer({"POST", "/api/wifi/mutate", "", jeton,
                    json{{"op_uuid", op},
                         {"type", "upsert"},
                         {"table", "t"},
                         {"record", {{"id", "r"}}}}
                        .dump(),
                    "", "", ""});
  };
  // While unpulled, every id stays known whatever the window: a retry of a
  // queued change must not queue it twice.
  for (int i = 0; i <= 1000; ++i) {
    ASSERT_TRUE(muter("op" + std::to_string(i))["ok"].get<bool>());
  }
  EXPECT_TRUE(muter("op0").contains("idempotent"));
  (void)tirerEtAcquitter(service);
  // Now 1,002 ids have been seen and the earlier ones are pulled. The last thousand are op2 to
  // op1001, so op0 and op1 are no longer known.
  ASSERT_TRUE(muter("op1001")["ok"].get<bool>());
  (void)tirerEtAcquitter(service);
  // Once pulled, the oldest leave the window and are applied again.
  EXPECT_FALSE(muter("op1").contains("idempotent"));
  (void)tirerEtAcquitter(service);
  // Op3 is now the oldest id kept. A repeat adds nothing to the window, so these two checks do not
  // disturb the one that follows.
  EXPECT_TRUE(muter("op3").contains("idempotent"));
  EXPECT_TRUE(muter("op1001").contains("idempotent"));
  // op1 came back in, pushing op2 out.
  EXPECT_FALSE(muter("op2").contains("idempotent"));
}

TEST(FileMutations, BorneeAvecUnMessageFrancais) {
  ServiceLan service(OptionsServiceLan{});
  ASSERT_TRUE(service.majSnapshot(snapshotDeBase().dump()).ok());
  const auto envoyer = [&](const RequeteHttp &r) { return service.traiter(r); };
  const std::string jeton = jetonDirect(service, "alice");
  const auto muter = [&](int i) {
    return envoyer({"POST", "/api/wifi/mutate", "", jeton,
                    json{{"op_uuid", "f" + std::to_string(i)},
                         {"type", "upsert"},
                         {"table", "t"},
                         {"record", {{"id", "r"}}}}
                        .dump(),
                    "", "", ""});
  };
  // Fills the queue exactly to its limit; each of these must be accepted, so the limit itself is
  // still allowed.
  for (std::size_t i = 0; i < MUTATIONS_EN_ATTENTE_MAX; ++i) {
    ASSERT_EQ(muter(static_cast<int>(i)).code, 200);
  }
  // The id f-1 has not been used by the loop, so this is a new change and not a repeat. A repeat
  // would prove nothing about the limit.
  const auto pleine = muter(-1);
  EXPECT_EQ(pleine.code, 503);
  EXPECT_EQ(json::parse(pleine.corps)["erreur"],
            "Trop de modifications en attente sur l'appareil maître : "
            "réessayez dans quelques secondes.");
  // The pull returns exactly the limit, so the refused change did not slip in. Once the queue is
  // emptied the same id is accepted, which a phone relies on when it retries after the 503.
  EXPECT_EQ(tirerEtAcquitter(service)["mutations"].size(),
            MUTATIONS_EN_ATTENTE_MAX);
  EXPECT_EQ(muter(-1).code, 200);
}

TEST_F(ServeurLanTest, EcritureImpossibleRefuseEtNeRetientRien) {
  // The session is opened while the files can still be written, because the state file also holds
  // the sessions.
  const std::string jeton = connecter("alice");
  const auto chemin = *service_->cheminFichierEtat();
  // A folder in the file's and in its journal's place makes the rename and
  // the append fail, for root too.
  const auto journal =
      std::filesystem::path(chemin).replace_extension(".journal");
  // The inner folder keeps each directory from being empty, so it cannot be removed or replaced
  // like a plain file, and every attempt to save fails until remove_all clears it below.
  for (const auto &p : {chemin, journal}) {
    std::filesystem::remove(p);
    std::filesystem::create_directories(p / "bloque");
  }
  const json suppression = {{"op_uuid", "sup"},
                            {"type", "delete"},
                            {"table", "joueurs"},
                            {"id", "j1"}};
  // It targets the existing j1, not a new id. Taking it back means restoring the old content,
  // whereas taking back the deletion before it means putting the record back in its place.
  const json ajout = {{"op_uuid", "neuve"},
                      {"type", "upsert"},
                      {"table", "joueurs"},
                      {"record", {{"id", "j1"}, {"nom", "Autre"}}},
                      {"force", true}};
  for (const json &m : {suppression, ajout}) {
    const auto r = muter(jeton, m);
    EXPECT_EQ(r.code, 503) << r.corps;
    EXPECT_EQ(r.enJson()["erreur"],
              "Enregistrement impossible sur l'appareil maître : "
              "modification non prise en compte, réessayez.");
  }
  // Nothing of either stayed: the record, its markers, the queue, the ids.
  const auto snapshot =
      requete(port_, "GET", "/api/wifi/snapshot", "", jeton).enJson();
  // The whole table is compared with the base one, so a changed version or a moved record would
  // show as well as a lost one.
  EXPECT_EQ(snapshot["tables"]["joueurs"],
            snapshotDeBase()["tables"]["joueurs"]);
  EXPECT_TRUE(snapshot["tombstones"].empty());
  EXPECT_TRUE(tirerEtAcquitter(*service_)["mutations"].empty());

  std::filesystem::remove_all(chemin);
  std::filesystem::remove_all(journal);
  // The same op_uuid as the refused try. If its id had been remembered, the phone would be told
  // the change was already applied and it would be lost.
  const auto retente = muter(jeton, ajout);
  ASSERT_EQ(retente.code, 200) << retente.corps;
  EXPECT_FALSE(retente.enJson().contains("idempotent"));
  // One more than the stored 5: the failed try did not use up a version number.
  EXPECT_EQ(retente.enJson()["record"]["version_enregistrement"], 6);
  const auto tirage = tirerEtAcquitter(*service_);
  ASSERT_EQ(tirage["mutations"].size(), 1U);
  EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "neuve");
}

TEST_F(ServeurLanTest, FichierEtatPriveEtAncienFormatLu) {
  const std::string jeton = connecter("alice");
  const auto chemin = *service_->cheminFichierEtat();
  namespace fs = std::filesystem;
  // Only the owner may read and write the file, mode 600, and only the owner may enter its folder,
  // mode 700. The file holds live session tokens.
  EXPECT_EQ(fs::status(chemin).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(chemin.parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  // A real session is copied from the running service, so the hand-written file holds a token that
  // the restarted service must accept.
  const json session = json::parse(service_->etat())["sessions"][0];
  // The service is closed before the file is replaced, so the old instance has no chance to write
  // over it.
  service_.reset();
  // A file written before the queue was kept: no "mutations" member.
  {
    std::ofstream(chemin) << json{
        {"applied_op_uuids", {"ancienne"}},
        {"revision", 500},
        {"sessions", {session}}}.dump();
  }
  demarrerService(dossier_);
  // The revision carries on from the stored 500 instead of starting over. It may be higher, since
  // starting the service can raise it.
  EXPECT_GE(json::parse(service_->etat())["revision"].get<std::uint64_t>(),
            500U);
  const auto r = muter(jeton, {{"op_uuid", "ancienne"},
                               {"type", "upsert"},
                               {"table", "joueurs"},
                               {"record", {{"id", "z"}}}});
  // The id came from the file's applied list, so the change counts as done. The record z is not
  // written, and the empty queue below confirms it.
  EXPECT_TRUE(r.enJson().value("idempotent", false)) << r.corps;
  EXPECT_TRUE(tirerEtAcquitter(*service_)["mutations"].empty());
}

TEST_F(ServeurLanTest, FichierEtatRelueApresRedemarrage) {
  const std::string jeton = connecter("alice");
  const json mutation = {{"op_uuid", "persistante"},
                         {"type", "upsert"},
                         {"table", "joueurs"},
                         {"record", {{"id", "j9"}}}};
  ASSERT_EQ(muter(jeton, mutation).code, 200);
  // A session that is closed before the restart; it must not come back from the file, while
  // alice's must.
  const std::string ferme = connecter("oscar");
  ASSERT_EQ(requete(port_, "POST", "/api/wifi/logout", "", ferme).code, 200);
  const auto revision = json::parse(service_->etat())["revision"];
  const auto chemin = *service_->cheminFichierEtat();
  EXPECT_EQ(chemin, dossier_ / "donnees" / "KALVOR" / "com.kalvor.quorvane" /
                        "wifi_state.json");
  service_.reset();
  EXPECT_TRUE(std::filesystem::exists(chemin));

  demarrerService(dossier_);
  const auto statut = json::parse(service_->etat());
  EXPECT_GE(statut["revision"].get<std::uint64_t>(),
            revision.get<std::uint64_t>());
  // Only the session still open came back.
  ASSERT_EQ(statut["sessions"].size(), 1U);
  EXPECT_EQ(statut["sessions"][0]["token"], jeton);
  // The same change sent after the restart, as a phone does when the first answer was lost. The id
  // survived, so it is acknowledged without being applied twice.
  const auto replay = muter(jeton, mutation);
  EXPECT_EQ(replay.code, 200);
  EXPECT_TRUE(replay.enJson()["idempotent"].get<bool>());
  // The unpulled change came back with the queue and was replayed onto the
  // snapshot the principal pushed at start, which did not hold it.
  const auto snapshot =
      requete(port_, "GET", "/api/wifi/snapshot", "", jeton).enJson();
  // The table is searched rather than read at a fixed place, because only the presence of the
  // record matters here and not where the replay put it.
  bool vue = false;
  for (const auto &fiche : snapshot["tables"]["joueurs"]) {
    vue = vue || fiche["id"] == "j9";
  }
  EXPECT_TRUE(vue);
  const auto tirage = tirerEtAcquitter(*service_);
  ASSERT_EQ(tirage["mutations"].size(), 1U);
  EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "persistante");
}

// Accepted mutations reach the disk as journal lines beside the state
// file. After a crash the lines come back once each; a line cut by the
// crash is ignored; lines the state file already holds (an emptying the
// crash undid) are not applied again.
TEST_F(ServeurLanTest, JournalRelueCoupeEtDejaCompacte) {
  const std::string jeton = connecter("alice");
  // The op_uuid is also the record id, so each change writes a separate record.
  const auto mutation = [](const std::string &op) {
    return json{{"op_uuid", op},
                {"type", "upsert"},
                {"table", "joueurs"},
                {"record", {{"id", op}}}};
  };
  for (const std::string op : {"a", "b"}) {
    ASSERT_EQ(muter(jeton, mutation(op)).code, 200);
  }
  const auto etat = *service_->cheminFichierEtat();
  const auto journal =
      std::filesystem::path(etat).replace_extension(".journal");
  service_.reset(); // as a crash would: nothing more is written
  std::string lignes;
  {
    std::ifstream flux(journal, std::ios::binary);
    lignes.assign(std::istreambuf_iterator<char>(flux),
                  std::istreambuf_iterator<char>());
  }
  // Each accepted change is one line ending in a newline. That ending is what tells a complete
  // line from a cut one.
  ASSERT_EQ(std::count(lignes.begin(), lignes.end(), '\n'), 2) << lignes;
  {
    // The start of a third line, as a crash mid-append leaves it.
    std::ofstream flux(journal, std::ios::binary | std::ios::app);
    flux << R"({"mutation":{"op_uuid":"coupee","type":"upsert","table":"j)";
  }
  demarrerService(dossier_);
  // Only a and b come back, in their order. The cut third line is dropped without losing the two
  // before it.
  const auto tirage = tirerEtAcquitter(*service_)["mutations"];
  ASSERT_EQ(tirage.size(), 2U) << tirage.dump();
  EXPECT_EQ(tirage[0]["op_uuid"], "a");
  EXPECT_EQ(tirage[1]["op_uuid"], "b");
  EXPECT_TRUE(muter(jeton, mutation("b")).enJson().value("idempotent", false));
  // The cut change was never answered 200, so its id must be unknown and the phone's retry applied
  // as new.
  const auto coupee = muter(jeton, mutation("coupee"));
  EXPECT_EQ(coupee.code, 200);
  EXPECT_FALSE(coupee.enJson().contains("idempotent"));
  (void)tirerEtAcquitter(*service_);

  service_.reset();
  {
    // The file is overwritten with the saved bytes of a and b, whose changes were pulled and
    // acknowledged above.
    std::ofstream flux(journal, std::ios::binary | std::ios::trunc);
    flux << lignes; // the pulled lines, back as if their emptying was lost
  }
  demarrerService(dossier_);
  // The state file already knows a and b as handled. Queuing them again would make the principal
  // apply the same changes a second time.
  EXPECT_TRUE(tirerEtAcquitter(*service_)["mutations"].empty());
}

// The disk fills in the middle of a journal append: the bytes it wrote are
// cut off, the mutation is refused and taken back, and after a restart only
// the mutations answered 200 come back. The process's file size limit stands
// in for the full disk: a write past it fails as a write to a full disk does.
TEST_F(ServeurLanTest, DisquePleinPendantUnAjoutAuJournal) {
  const std::string jeton = connecter("alice");
  // The 400-character name makes every journal line longer than 400 bytes, far more than the 100
  // bytes of room left below, so the write must stop partway.
  const auto mutation = [](const std::string &op) {
    return json{{"op_uuid", op},
                {"type", "upsert"},
                {"table", "joueurs"},
                {"record", {{"id", op}, {"nom", std::string(400, 'x')}}}};
  };
  for (const std::string op : {"a", "b"}) {
    ASSERT_EQ(muter(jeton, mutation(op)).code, 200);
  }
  const auto journal = std::filesystem::path(*service_->cheminFichierEtat())
                           .replace_extension(".journal");
  // The size with two complete lines. It sets the limit and is also the size the file must return
  // to.
  const auto avant = std::filesystem::file_size(journal);
  ASSERT_GT(avant, 0U);

  rlimit ancienne{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &ancienne), 0);
  // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
  // write fails with an error instead, and the service can handle it like a full disk.
  const auto ancienSignal = std::signal(SIGXFSZ, SIG_IGN);
  // Room for part of the next line only.
  rlimit pleine = ancienne;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise it again
  // afterwards.
  pleine.rlim_cur = static_cast<rlim_t>(avant + 100);
  // The limit holds for every file the process writes, so only the one request and the size
  // reading happen under it. Their results are checked after it is lifted, because a failing
  // ASSERT in between would return and leave the limit on for the following tests.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &pleine), 0);
  const auto refusee = muter(jeton, mutation("refusee"));
  const auto tailleApres = std::filesystem::file_size(journal);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &ancienne), 0);
  std::signal(SIGXFSZ, ancienSignal);

  EXPECT_EQ(refusee.code, 503) << refusee.corps;
  EXPECT_EQ(tailleApres, avant);
  // This line must start right after the line of b. Had the partial bytes stayed, the two would
  // have run together into one unreadable line and c would be lost at restart.
  ASSERT_EQ(muter(jeton, mutation("c")).code, 200);

  service_.reset(); // as a crash would: nothing more is written
  demarrerService(dossier_);
  const auto tirage = tirerEtAcquitter(*service_)["mutations"];
  std::vector<std::string> ops;
  for (const auto &m : tirage) {
    ops.push_back(m["op_uuid"]);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"a", "b", "c"}));
  // The refused one was never recorded: sent again, it is new.
  const auto retente = muter(jeton, mutation("refusee"));
  EXPECT_EQ(retente.code, 200);
  EXPECT_FALSE(retente.enJson().contains("idempotent"));
}

// Concurrent clients share journal writes: every mutation of every group
// answered 200 is on disk, and a group whose write fails is refused whole.
TEST_F(ServeurLanTest,
       GroupesDeMutationsConcurrentesDurablesOuRefusesEnEntier) {
  const std::string jeton = connecter("alice");
  constexpr int CLIENTS = 16;
  constexpr int PAR_CLIENT = 15;
  const auto tempete = [&](const std::string &prefixe) {
    std::vector<std::thread> fils;
    // One list per client, created before the threads start. Each thread touches only its own
    // list, so no lock is needed, and the join comes before anything is read.
    std::vector<std::vector<int>> codes(CLIENTS);
    for (int c = 0; c < CLIENTS; ++c) {
      fils.emplace_back([&, c] {
        for (int i = 0; i < PAR_CLIENT; ++i) {
          // The prefix, the client and the turn make each id unique, for example ok3-7, and the
          // prefix later tells the two rounds apart.
          const std::string op =
              prefixe + std::to_string(c) + "-" + std::to_string(i);
          codes[c].push_back(muter(jeton, {{"op_uuid", op},
                                           {"type", "upsert"},
                                           {"table", "joueurs"},
                                           {"record", {{"id", op}}}})
                                 .code);
        }
      });
    }
    for (auto &f : fils) {
      f.join();
    }
    std::map<int, int> compte;
    for (const auto &liste : codes) {
      for (const int code : liste) {
        ++compte[code];
      }
    }
    return compte;
  };
  const auto etat = *service_->cheminFichierEtat();
  const auto journal =
      std::filesystem::path(etat).replace_extension(".journal");
  for (const auto &p : {etat, journal}) {
    std::filesystem::remove(p);
    std::filesystem::create_directories(p / "bloque");
  }
  // Comparing the whole map means 16 x 15 = 240 answers of 503 and no other code: no change of a
  // failed group may be answered 200.
  EXPECT_EQ(tempete("refusee"),
            (std::map<int, int>{{503, CLIENTS * PAR_CLIENT}}));
  EXPECT_TRUE(tirerEtAcquitter(*service_)["mutations"].empty());
  for (const auto &p : {etat, journal}) {
    std::filesystem::remove_all(p);
  }

  EXPECT_EQ(tempete("ok"), (std::map<int, int>{{200, CLIENTS * PAR_CLIENT}}));
  service_.reset(); // as a crash would: nothing more is written
  demarrerService(dossier_);
  std::map<std::string, int> vues;
  const json tirage = tirerEtAcquitter(*service_);
  for (const auto &m : tirage["mutations"]) {
    ++vues[m["op_uuid"].get<std::string>()];
  }
  // 240 different ids came back from disk, so no accepted change was lost. The loop after it
  // checks that each came once and that none belongs to the refused round.
  EXPECT_EQ(vues.size(), static_cast<std::size_t>(CLIENTS * PAR_CLIENT));
  for (const auto &[op, n] : vues) {
    EXPECT_EQ(n, 1) << op;
    EXPECT_TRUE(op.starts_with("ok")) << op;
  }
}

TEST(CommandesLan, EnregistreesSurLaTable) {
  TableCommandes table;
  // The server is never started here. The commands must still answer, since the page may ask for
  // the state or pull changes before sharing begins.
  auto service = std::make_shared<ServiceLan>(OptionsServiceLan{});
  enregistrerCommandesLan(table, service);
  for (const char *nom :
       {"arreter_serveur_wifi", "etat_serveur_wifi", "tirer_mutations_wifi"}) {
    EXPECT_TRUE(table.executer(nom, json::object()).ok()) << nom;
  }
  const auto etat = table.executer("etat_serveur_wifi", json::object());
  // The command returns JSON as text inside a JSON string, so it is taken out as a string and
  // parsed again.
  EXPECT_EQ(json::parse(etat.valeur().get<std::string>()),
            (json{{"actif", false},
                  {"ip", "127.0.0.1"},
                  {"port", 47820},
                  {"revision", 1},
                  {"sessions", json::array()},
                  {"url_base", ""}}));
  const auto tirage = table.executer("tirer_mutations_wifi", json::object());
  EXPECT_EQ(tirage.valeur().get<std::string>(),
            R"({"comptes_maj":null,"invitations_maj":null,"mutations":[],)"
            R"("revision":1,"sessions":[]})");
  const auto maj =
      table.executer("maj_snapshot_wifi", json{{"snapshotJson", "{}"}});
  EXPECT_EQ(maj.valeur().get<std::string>(), R"({"ok":true,"revision":2})");
  // The unreadable push must leave the revision at 2, which the refused partial push below
  // confirms in its message.
  EXPECT_FALSE(
      table.executer("maj_snapshot_wifi", json{{"snapshotJson", "[[["}}).ok());
  const auto partiel = [&](const char *texte) {
    return table.executer("maj_snapshot_delta_wifi",
                          json{{"deltaJson", texte}});
  };
  // A partial push only makes sense on top of the exact copy it was computed from. Base 1 is
  // refused because the last push gave revision 2; base 2 is accepted and gives 3.
  const auto refuse = partiel(R"({"revision_base":1})");
  ASSERT_FALSE(refuse.ok());
  EXPECT_EQ(refuse.erreur(), "Envoi partiel refusé : révision de base 1, "
                             "révision du dernier envoi 2.");
  EXPECT_EQ(partiel(R"({"revision_base":2})").valeur().get<std::string>(),
            R"({"ok":true,"revision":3})");
  // A missing token is an error of the call, while an unknown one is accepted, since there is then
  // no session left to end.
  EXPECT_FALSE(table.executer("revoquer_session_wifi", json::object()).ok());
  EXPECT_TRUE(
      table.executer("revoquer_session_wifi", json{{"token", "abc"}}).ok());
  // Ports end at 65535, so 70000 must be refused instead of being cut down to 16 bits, which would
  // give 4464.
  EXPECT_FALSE(table
                   .executer("demarrer_serveur_wifi",
                             json{{"port", 70000}, {"snapshotJson", "{}"}})
                   .ok());
}

} // namespace
} // namespace kalvor::lan::test

namespace kalvor::lan::test {
namespace {

TEST_F(ServeurLanTest, DevinerLePinCouteDesDelaisQuiDoublent) {
  const auto essayer = [&](const std::string &pin) {
    return connexion(port_, json{{"identifiant", "alice"},
                                 {"pin_hash_hex", pin},
                                 {"mot_de_passe_hash_hex", MDP_ALICE}}
                                .dump());
  };
  // The first five wrong PINs are simply refused. The waiting starts with the fifth, so the next
  // try already gets 429.
  for (int i = 0; i < 5; ++i) {
    const auto r = essayer(PIN_AUTRE);
    ASSERT_EQ(r.code, 401);
    EXPECT_EQ(r.enJson()["erreur"], "Code PIN incorrect.");
  }
  // 1,000 more guesses at once: none is even looked at.
  int refusees = 0;
  for (int i = 0; i < 1000; ++i) {
    refusees += essayer(PIN_AUTRE).code == 429 ? 1 : 0;
  }
  EXPECT_EQ(refusees, 1000);
  // Even the right PIN is refused during the wait. The message still says 1 s after a thousand
  // refused tries, so tries made while waiting do not lengthen it.
  const auto attente = essayer(PIN_ALICE);
  EXPECT_EQ(attente.code, 429);
  EXPECT_EQ(attente.enJson()["erreur"],
            "Trop de tentatives de connexion depuis cet appareil pour cet "
            "identifiant : réessayez dans 1 s.");
  // Each further wrong guess doubles the wait: 2 s, 4 s, ... up to 60 s.
  std::int64_t delai = 1000;
  for (int i = 0; i < 8; ++i) {
    horloge_ += delai;
    ASSERT_EQ(essayer(PIN_AUTRE).code, 401);
    // The waits run 2, 4, 8, 16 and 32 s, then 64 is capped to 60, and the last two rounds stay at
    // 60.
    delai = std::min<std::int64_t>(delai * 2, 60000);
    // One millisecond before the wait ends the right PIN must still be refused, which fixes the
    // length of the wait exactly.
    horloge_ += delai - 1;
    EXPECT_EQ(essayer(PIN_ALICE).code, 429) << delai;
  }
  EXPECT_EQ(delai, 60000);
  // The right PIN after the delay signs in and starts the count afresh.
  horloge_ += 1;
  EXPECT_EQ(essayer(PIN_ALICE).code, 200);
  EXPECT_EQ(essayer(PIN_AUTRE).code, 401);
  // Another account is not held back by these guesses.
  EXPECT_EQ(connexion(port_, json{{"identifiant", "oscar"},
                                  {"pin_hash_hex", PIN_ALICE},
                                  {"mot_de_passe_hash_hex", MDP_ALICE}}
                                 .dump())
                .code,
            200);
}

} // namespace
} // namespace kalvor::lan::test

namespace kalvor::lan::test {
namespace {

TEST_F(ServeurLanTest, VersionsAuDelaDe2Puissance53Refusees) {
  const std::string jeton = connecter("alice");
  // The limit is 2^53 - 1, the last value below which a double holds every integer exactly.
  // JavaScript numbers are doubles, so a larger version could change on its way through the page.
  const std::string trop = "Numéro de version trop grand : 9007199254740991 "
                           "au plus.";
  struct Cas {
    std::string corps;
    int code;
  };
  // The bodies are written as text so that the digits reach the server exactly as shown. Force is
  // set, so a refusal cannot come from a version conflict.
  const std::string debut =
      R"({"op_uuid":"OP","type":"upsert","table":"joueurs","force":true,)";
  const std::vector<Cas> cas = {
      {debut + R"("base_version":9007199254740992,"record":{"id":"j1"}})", 400},
      {debut + R"("base_version":1e300,"record":{"id":"j1"}})", 400},
      {debut + R"("record":{"id":"j1","version_enregistrement":)"
               R"(18446744073709551615}})",
       400},
      // The largest exact value is taken, but the next version would not be.
      {debut + R"("base_version":9007199254740991,"record":{"id":"j1"}})", 400},
      {debut + R"("base_version":9007199254740990,"record":{"id":"j1"}})", 200},
  };
  int n = 0;
  for (const auto &c : cas) {
    std::string corps = c.corps;
    // Only the placeholder is in capitals, so the first OP found is the value and not the op_uuid
    // key. The ids become v0 to v4; a shared id could be answered as a repeat.
    corps.replace(corps.find("OP"), 2, "v" + std::to_string(n++));
    const auto r = requete(port_, "POST", "/api/wifi/mutate", corps, jeton);
    EXPECT_EQ(r.code, c.code) << c.corps << r.corps;
    if (c.code == 400) {
      EXPECT_EQ(r.enJson()["erreur"], trop);
    }
  }
}

TEST_F(ServeurLanTest, DeconnexionSansSessionNEcritRien) {
  const std::string jeton = connecter("alice");
  const auto chemin = *service_->cheminFichierEtat();
  const auto avant = std::filesystem::last_write_time(chemin);
  // Lets the file clock move on, so that a write made after this point would give a different time
  // and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Signing out with no token, or with one that belongs to no session, is answered 200 but must
  // not touch the disk. Otherwise anyone on the network could make the host write at will.
  for (const std::string &autre : {std::string(), std::string(64, 'f')}) {
    EXPECT_EQ(requete(port_, "POST", "/api/wifi/logout", "", autre).code, 200);
  }
  EXPECT_EQ(std::filesystem::last_write_time(chemin), avant);
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/logout", "", jeton).code, 200);
  // A real sign-out must be saved at once, or the session would come back after a restart.
  EXPECT_NE(std::filesystem::last_write_time(chemin), avant);
  const auto apres = std::filesystem::last_write_time(chemin);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The same token again ends nothing more.
  EXPECT_EQ(requete(port_, "POST", "/api/wifi/logout", "", jeton).code, 200);
  EXPECT_EQ(std::filesystem::last_write_time(chemin), apres);
}

} // namespace
} // namespace kalvor::lan::test

namespace kalvor::lan::test {
namespace {

// The queue tells the principal what each change was based on, and a record
// deleted here and then re-created counts on above the deleted version, as
// the principal's store does.
TEST_F(ServeurLanTest, FileNommeLaBaseEtRecreationAuDessusDeLaSuppression) {
  const std::string jeton = connecter("alice");
  auto s = snapshotDeBase();
  // The record starts at version 6, so the versions can be followed: the update gives 7, the
  // deletion is based on 7, and the new record must get 8.
  s["tables"]["joueurs"] =
      json::array({{{"id", "j9"}, {"version_enregistrement", 6}}});
  ASSERT_TRUE(service_->majSnapshot(s.dump()).ok());
  ASSERT_EQ(muter(jeton, {{"op_uuid", "m1"},
                          {"type", "upsert"},
                          {"table", "joueurs"},
                          {"record", {{"id", "j9"}, {"nom", "Keita"}}},
                          {"base_version", 6}})
                .code,
            200);
  ASSERT_EQ(muter(jeton, {{"op_uuid", "m2"},
                          {"type", "delete"},
                          {"table", "joueurs"},
                          {"id", "j9"},
                          {"base_version", 7}})
                .code,
            200);
  const auto recree = muter(jeton, {{"op_uuid", "m3"},
                                    {"type", "upsert"},
                                    {"table", "joueurs"},
                                    {"record", {{"id", "j9"}}}});
  ASSERT_EQ(recree.code, 200);
  // No base version is sent, yet the count does not restart at 1. The deletion marker still knows
  // version 7, and a lower number would make the new record look older than its own deletion.
  EXPECT_EQ(recree.enJson()["record"]["version_enregistrement"], 8);
  // A pull without acknowledgement, so the three changes are still queued after this.
  const auto tirage = json::parse(service_->tirerMutations());
  ASSERT_EQ(tirage["mutations"].size(), 3U);
  // base_version is what the phone had seen, and the record inside carries the version that came
  // out of the change: 6 and 7 here. The third change named no base, so the member is absent
  // rather than zero.
  EXPECT_EQ(tirage["mutations"][0]["base_version"], 6);
  EXPECT_EQ(tirage["mutations"][0]["record"]["version_enregistrement"], 7);
  EXPECT_EQ(tirage["mutations"][1]["base_version"], 7);
  EXPECT_FALSE(tirage["mutations"][2].contains("base_version"));
  EXPECT_EQ(tirage["mutations"][0]["appareil"], "Appareil collaborateur");
}

// Changes the server cannot take are refused with their reason, leave the
// queue and the copy as they were, and each leaves one line in the host's
// log, whatever the phone put in it.
TEST_F(ServeurLanTest, ModificationsRefuseesNoteesSansRienAppliquer) {
  const std::string jeton = connecter("alice");
  // Pulling without acknowledging leaves the queue as it is, so the same call at the end can be
  // compared with this one.
  const auto avant = json::parse(service_->tirerMutations())["mutations"];
  // The first table name contains a newline followed by text that looks like a log entry of its
  // own. The reply quotes the name, so the log must flatten it. The second base version is 2^53,
  // one over the limit.
  const std::vector<std::pair<json, int>> cas = {
      {{{"op_uuid", "r1"},
        {"type", "upsert"},
        {"table", "comptes\nFaux : tout va bien"},
        {"record", {{"id", "x"}}}},
       403},
      {{{"op_uuid", "r2"},
        {"type", "upsert"},
        {"table", "joueurs"},
        {"base_version", 9007199254740992ULL},
        {"record", {{"id", "j1"}}}},
       400},
      {{{"op_uuid", "r3"}, {"type", "move"}, {"table", "joueurs"}}, 400},
  };
  for (const auto &[mutation, code] : cas) {
    // The server runs in the test's own process, so its log lines can be captured. The capture
    // covers just this one request, which lets the line count below be exact.
    testing::internal::CaptureStderr();
    const auto r = muter(jeton, mutation);
    const std::string journal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, code) << mutation.dump();
    const std::string raison = r.enJson()["erreur"].get<std::string>();
    std::string uneLigne = raison;
    // The reply keeps the newline of the table name, while the log has a space in its place, so
    // the expected text is changed the same way before the search.
    std::replace(uneLigne.begin(), uneLigne.end(), '\n', ' ');
    EXPECT_NE(journal.find("Modification refusée (" + std::to_string(code) +
                           ") pour "),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find(uneLigne), std::string::npos) << journal;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1) << journal;
  }
  // Sent again, the same changes are refused again, never taken.
  for (const auto &[mutation, code] : cas) {
    // Had a refused id been remembered as applied, this second sending would be answered 200 as a
    // repeat.
    EXPECT_EQ(muter(jeton, mutation).code, code);
  }
  EXPECT_EQ(json::parse(service_->tirerMutations())["mutations"], avant);
}

} // namespace
} // namespace kalvor::lan::test
