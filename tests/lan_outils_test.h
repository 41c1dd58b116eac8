// Test helpers for the LAN server: raw bytes over loopback, a small HTTP
// client, and a fixture that runs the real service on a free port with a
// controllable clock.
#pragma once

#include "http/statique.h"
#include "http_brut.h"
#include "lan/service_lan.h"
#include "lan/texte.h"
#include "platform/socket.h"
#include "update/hmac_sha256.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace kalvor::lan::test {

using nlohmann::json;

// Opens a new connection for each call. A failed connection gives an empty string, which decouper
// turns into code 0, so tests see a wrong code rather than an exception.
inline std::string envoyerBrut(std::uint16_t port, std::string_view octets) {
  essai::ClientBrut client(port, 15000);
  if (!client.connecte()) {
    return {};
  }
  (void)client.envoyer(octets);
  // The client has to know about HEAD, because such an answer announces a length but no body
  // follows.
  return client.reponse(octets.starts_with("HEAD "));
}

// These values have the 64 hexadecimal digits of a real hash, which masquerEmpreinte requires
// before it masks anything.
inline const std::string PIN_ALICE(64, 'a');
inline const std::string MDP_ALICE(64, 'b');
inline const std::string PIN_AUTRE(64, 'c');

struct ReponseRecue {
  // Stays 0 when no complete header block was received.
  int code = 0;
  std::string ligneStatut;
  // Names keep the case the server sent, so lookups must use the same spelling. If a header is
  // repeated, the last value remains.
  std::map<std::string, std::string> entetes;
  std::string brut;
  std::string corps;
  // Throws when the body is not JSON, so check the code first where a plain text answer is
  // possible.
  [[nodiscard]] json enJson() const { return json::parse(corps); }
};

inline ReponseRecue decouper(const std::string &brut) {
  ReponseRecue r;
  r.brut = brut;
  const std::size_t fin = brut.find("\r\n\r\n");
  if (fin == std::string::npos) {
    return r;
  }
  std::string_view tete(brut.data(), fin);
  std::size_t ligne = tete.find("\r\n");
  r.ligneStatut = std::string(tete.substr(0, ligne));
  // In "HTTP/1.1 409 Conflict" the code starts at offset 9 and takes three characters, hence the
  // minimum of 12.
  if (r.ligneStatut.size() >= 12) {
    r.code = std::stoi(r.ligneStatut.substr(9, 3));
  }
  // Each turn drops the line already read with its CRLF, then looks for the next one. The last
  // header has no CRLF left after it, so ligne becomes npos: substr still takes the whole rest and
  // the loop ends after that turn.
  while (ligne != std::string_view::npos) {
    tete.remove_prefix(ligne + 2);
    ligne = tete.find("\r\n");
    const std::string_view l = tete.substr(0, ligne);
    const std::size_t dp = l.find(": ");
    if (dp != std::string_view::npos) {
      r.entetes[std::string(l.substr(0, dp))] = std::string(l.substr(dp + 2));
    }
  }
  // The body is everything after the blank line and is not cut to Content-Length, so surplus bytes
  // would be visible to the tests.
  r.corps = brut.substr(fin + 4);
  return r;
}

inline ReponseRecue requete(std::uint16_t port, const std::string &methode,
                            const std::string &cible,
                            const std::string &corps = "",
                            const std::string &jeton = "") {
  std::string brut = methode + " " + cible +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\n";
  if (!jeton.empty()) {
    brut += "Authorization: Bearer " + jeton + "\r\n";
  }
  // A request without a body carries no Content-Length at all.
  if (!corps.empty()) {
    brut += "Content-Type: application/json\r\nContent-Length: " +
            std::to_string(corps.size()) + "\r\n";
  }
  brut += "\r\n" + corps;
  return decouper(envoyerBrut(port, brut));
}

// A new credential hash as this version's page sends it on a first access:
// masked under the old credentials and the challenge's nonce.
inline std::string masquerEmpreinte(const std::string &empreinte,
                                    const std::string &cle,
                                    const std::string &usage,
                                    const std::string &nonce) {
  if (empreinte.size() != 64 ||
      empreinte.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return empreinte; // left as it is: the server refuses it
  }
  // The 32 bytes of HMAC cover the 32 bytes of the hash exactly. The usage is part of the message,
  // so the PIN and password masks differ under the same key and nonce.
  const auto flot = maj::hmacSha256(cle, usage + ":" + nonce);
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string sortie;
  for (std::size_t i = 0; i < 32; ++i) {
    // Two hexadecimal digits make one byte, combined by XOR with the mask: "99" with a mask byte
    // of 0f gives 96, written as "96". Applying the same mask again restores the hash.
    const int octet =
        std::stoi(empreinte.substr(2 * i, 2), nullptr, 16) ^ flot[i];
    sortie.push_back(CHIFFRES[octet >> 4]);
    sortie.push_back(CHIFFRES[octet & 0x0f]);
  }
  return sortie;
}

// A sign-in body written with the hashes themselves (`pin_hash_hex`,
// `mot_de_passe_hash_hex`, `nouveau_*_hash_hex`), turned into what the page
// sends: the nonce of a challenge, HMAC proofs of the hashes over it, the
// new hashes masked. Without a challenge (unknown or revoked account) the
// hashes are simply left out.
inline json corpsAvecDefi(const json &corps, const std::string &nonce) {
  json sortie = corps;
  const std::string pin = corps.value("pin_hash_hex", "");
  const std::string mdp = corps.value("mot_de_passe_hash_hex", "");
  // The hashes are removed before the early return below, so they do not travel in clear whether
  // or not there is a challenge.
  sortie.erase("pin_hash_hex");
  sortie.erase("mot_de_passe_hash_hex");
  if (nonce.empty()) {
    return sortie;
  }
  sortie["defi"] = nonce;
  if (!pin.empty()) {
    // The hash is the HMAC key and the nonce is the message, so the proof only fits this
    // challenge.
    sortie["pin_preuve_hex"] = maj::hmacSha256Hex(pin, nonce);
  }
  if (!mdp.empty()) {
    sortie["mot_de_passe_preuve_hex"] = maj::hmacSha256Hex(mdp, nonce);
  }
  // The test accounts without a password have none stored either.
  const std::string cle = pin + (corps.value("sans_mdp", false) ? "" : mdp);
  // This flag exists for the tests alone and must not reach the server.
  sortie.erase("sans_mdp");
  // The clear field name also serves as the usage for the mask, so the sender and the server must
  // agree on its exact spelling.
  for (const auto &[clair, masque] :
       {std::pair{"nouveau_pin_hash_hex", "nouveau_pin_hash_masque_hex"},
        std::pair{"nouveau_mdp_hash_hex", "nouveau_mdp_hash_masque_hex"}}) {
    if (corps.contains(clair)) {
      sortie[masque] =
          masquerEmpreinte(corps[clair].get<std::string>(), cle, clair, nonce);
      sortie.erase(clair);
    }
  }
  return sortie;
}

// The phone's two steps: a challenge for the account, then the sign-in
// that answers it.
inline ReponseRecue connexion(std::uint16_t port, const std::string &texte) {
  // Parsing without exceptions lets a test pass malformed text, which is sent unchanged to the
  // login route.
  const json corps = json::parse(texte, nullptr, false);
  if (!corps.is_object()) {
    return requete(port, "POST", "/api/wifi/login", texte);
  }
  const auto defi =
      requete(port, "POST", "/api/wifi/defi",
              json{{"identifiant", corps.value("identifiant", "")}}.dump());
  // A refused challenge gives an empty nonce, and the sign-in still goes out, without any proof,
  // so the test sees the login route's own answer.
  const std::string nonce =
      defi.code == 200 ? defi.enJson()["nonce"].get<std::string>() : "";
  return requete(port, "POST", "/api/wifi/login",
                 corpsAvecDefi(corps, nonce).dump());
}

// The same through the service's own dispatch, without a socket.
inline std::string jetonDirect(ServiceLan &service,
                               const std::string &identifiant) {
  RequeteHttp defi;
  defi.methode = "POST";
  defi.chemin = "/api/wifi/defi";
  defi.corps = json{{"identifiant", identifiant}}.dump();
  // Meant for accounts that can sign in: if no nonce comes back, converting the null value to a
  // string throws.
  const std::string nonce = json::parse(service.traiter(defi).corps)["nonce"];
  // The copy keeps the method; the path and the body are then replaced.
  RequeteHttp login = defi;
  login.chemin = "/api/wifi/login";
  login.corps = corpsAvecDefi(json{{"identifiant", identifiant},
                                   {"pin_hash_hex", PIN_ALICE},
                                   {"mot_de_passe_hash_hex", MDP_ALICE}},
                              nonce)
                    .dump();
  return json::parse(service.traiter(login).corps)["token"];
}

inline std::uint16_t portLibre() {
  // Port 0 asks the system for a free port. The listener ends with this function so the service
  // can bind the number, and 0 is returned if no listener could be opened.
  auto ecouteur = plateforme::lierEcouteurTcp(0);
  if (!ecouteur.ok()) {
    return 0;
  }
  return plateforme::portLocal(ecouteur.valeur()).valeur();
}

inline std::filesystem::path dossierTemporaire() {
  std::random_device alea;
  // Two random numbers keep the folders of parallel runs apart. The fixture's TearDown removes the
  // folder.
  auto chemin =
      std::filesystem::temp_directory_path() /
      ("kalvor-lan-test-" + std::to_string(alea()) + std::to_string(alea()));
  std::filesystem::create_directories(chemin);
  return chemin;
}

// Starting value of the fixture's clock. Times in the snapshots are written relative to it, so the
// tests do not depend on the real date.
constexpr std::int64_t DEBUT_MS = 1800000000000;

// All accounts share the same stored hashes, so connecter can sign in by name alone. Without
// avecMdp the stored password hash is empty.
inline json compte(const std::string &id, const std::string &identifiant,
                   const std::string &role, bool premierAcces = false,
                   bool avecMdp = true) {
  return json{{"id", id},
              {"identifiant", identifiant},
              {"nom_complet", "Nom " + identifiant},
              {"role", role},
              {"actif", true},
              {"premier_acces", premierAcces},
              {"sel_hex", "00112233445566778899aabbccddeeff"},
              {"pin_hash_hex", PIN_ALICE},
              {"mot_de_passe_hash_hex", avecMdp ? MDP_ALICE : ""}};
}

// The numbers of a pull's entries, as the principal acknowledges them.
inline std::vector<std::uint64_t> numerosTires(const json &tirage) {
  std::vector<std::uint64_t> numeros;
  for (const auto &m : tirage["mutations"]) {
    // An entry without a number gives 0, which keeps the list aligned with the entries; real
    // numbers start at 1.
    numeros.push_back(m.value("seq", std::uint64_t{0}));
  }
  return numeros;
}

// A pull whose batch the principal stored and acknowledged: each entry is
// then handed over once.
inline json tirerEtAcquitter(ServiceLan &service) {
  // Both the numbers and the two flags come from this one pull. A list is confirmed only if the
  // pull carried it, so a change the caller has not seen is not reported as stored.
  json tirage = json::parse(service.tirerMutations());
  (void)service.acquitterMutations(numerosTires(tirage),
                                   !tirage["comptes_maj"].is_null(),
                                   !tirage["invitations_maj"].is_null());
  return tirage;
}

inline json snapshotDeBase() {
  // The order of the accounts matters: tests read nina at index 3. She is on her first access and
  // owns the active invitation, which expires 15 minutes after DEBUT_MS, and sam is the account
  // without a password.
  return json{
      {"app_nom", "KALVOR Quorvane"},
      {"app_version", "2.1.0"},
      {"identifiant_paquet", "com.kalvor.quorvane"},
      {"structure", {{"nomOrganisme", "FC Quartier"}}},
      {"comptes",
       json::array({compte("c-gest", "alice", "gestionnaire"),
                    compte("c-oper", "oscar", "operateur"),
                    compte("c-lect", "lea", "lecteur"),
                    compte("c-neuf", "nina", "operateur", true),
                    compte("c-sans", "sam", "proprietaire", false, false)})},
      {"invitations", json::array({{{"code", "123456"},
                                    {"collaborateur_id", "c-neuf"},
                                    {"identifiant", "nina"},
                                    {"statut", "active"},
                                    {"expire_le_ms", DEBUT_MS + 900000}}})},
      {"tables",
       {{"joueurs", json::array({{{"id", "j1"},
                                  {"nom", "Diallo"},
                                  {"version_enregistrement", 5},
                                  {"cree_le", "2026-01-01T00:00:00.000Z"}}})}}},
      {"tombstones", json::array()},
      // The module tables phones may change; the tests also use some that
      // hold no record yet.
      {"tables_modules",
       json::array({"joueurs", "materiel", "caisse", "t", "inconnue"})}};
}

class ServeurLanTest : public ::testing::Test {
protected:
  void SetUp() override { demarrerService(dossierTemporaire()); }

  void TearDown() override {
    // The service goes first: its callbacks use this fixture's members, and it keeps its files in
    // the folder deleted next.
    service_.reset();
    std::filesystem::remove_all(dossier_);
  }

  // Also used to restart on an existing folder. Callers reset service_ beforehand, because the new
  // service is built before the assignment would destroy the old one.
  void demarrerService(const std::filesystem::path &dossier,
                       const json &snapshot = snapshotDeBase()) {
    dossier_ = dossier;
    std::filesystem::create_directories(dossier_ / "dist" / "assets");
    OptionsServiceLan options;
    options.dossierDonnees = dossier_ / "donnees";
    // The clock is read at each call, so a test moves the service's time by changing horloge_.
    options.horloge = [this] { return horloge_.load(); };
    options.lecteurFichiers =
        [this](std::string_view chemin) -> std::optional<std::string> {
      // Memory comes before the disk, and the map is looked up on each request, so a test can
      // change or erase a page while the service runs.
      const auto it = embarques_.find(std::string(chemin));
      if (it == embarques_.end()) {
        // A folder given at launch, as the host can serve instead.
        return http::lireSousRacine(dossier_ / "dist", chemin);
      }
      return it->second;
    };
    // The carried files are in memory: the server's loop answers them.
    options.lecteurImmediat =
        [this](std::string_view chemin) -> std::optional<std::string> {
      const auto it = embarques_.find(std::string(chemin));
      // Files found only in dist give nothing here, which leaves them to the reader above that may
      // touch the disk.
      return it == embarques_.end() ? std::nullopt : std::optional(it->second);
    };
    service_ = std::make_unique<ServiceLan>(std::move(options));
    auto statut = service_->demarrer(portLibre(), snapshot.dump());
    ASSERT_TRUE(statut.ok()) << statut.erreur();
    // The port is taken from the answer because the service may settle on another one than it was
    // asked for.
    port_ = json::parse(statut.valeur())["port"].get<std::uint16_t>();
  }

  std::string connecter(const std::string &identifiant) {
    const auto r = connexion(port_, json{{"identifiant", identifiant},
                                         {"pin_hash_hex", PIN_ALICE},
                                         {"mot_de_passe_hash_hex", MDP_ALICE}}
                                        .dump());
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    // After a failure the token is empty, and later requests go out unauthenticated.
    EXPECT_EQ(r.code, 200) << r.corps;
    return r.code == 200 ? r.enJson()["token"].get<std::string>() : "";
  }

  ReponseRecue muter(const std::string &jeton, const json &mutation) {
    return requete(port_, "POST", "/api/wifi/mutate", mutation.dump(), jeton);
  }

  // Atomic because the test changes it while the running service may read it.
  std::atomic<std::int64_t> horloge_{DEBUT_MS};
  // Change this map only between requests, since the service's readers look into it without a
  // lock.
  std::map<std::string, std::string> embarques_ = {
      {"/index.html",
       "<html><head><title>K</title></head><body></body></html>"},
      {"/assets/app.js", "console.log(1);"},
      {"/favicon.svg", "<svg/>"}};
  std::filesystem::path dossier_;
  // Declared after the clock, the files and the folder, so it is destroyed before the members its
  // callbacks use.
  std::unique_ptr<ServiceLan> service_;
  std::uint16_t port_ = 0;
};

} // namespace kalvor::lan::test
