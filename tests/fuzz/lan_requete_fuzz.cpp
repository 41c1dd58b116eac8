// Fuzz target: any bytes as one request on the LAN server, through the head
// parser and the route dispatch, against a service holding accounts, an
// open session and records. A request whose token is "JETON" uses the open
// session; the method "SNAP" pushes its body as a snapshot.
#include "http/message.h"
#include "lan/service_lan.h"
#include "update/hmac_sha256.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kalvor::lan::OptionsServiceLan;
using kalvor::lan::RequeteHttp;
using kalvor::lan::ServiceLan;
using nlohmann::json;

// Pushed snapshots and requests change the service, so it is rebuilt regularly to bring back the
// known accounts and an open session.
constexpr int REQUETES_AVANT_REMISE_A_ZERO = 2000;

json snapshot() {
  // This known value is stored as the PIN hash of all three accounts, so remettreAZero can compute
  // a login proof without any PIN.
  const std::string pin(64, 'a');
  json comptes = json::array();
  for (const char *role : {"gestionnaire", "operateur", "lecteur"}) {
    comptes.push_back({{"id", std::string("c-") + role},
                       {"identifiant", role},
                       {"role", role},
                       {"actif", true},
                       {"premier_acces", false},
                       {"sel_hex", "00"},
                       {"pin_hash_hex", pin}});
  }
  // The invitation expires 900,000 ms, or 15 minutes, after the fixed clock, so it is still valid.
  // The table "casse" is a string where a list is expected, to exercise that path too.
  return json{{"comptes", comptes},
              {"invitations", json::array({{{"code", "123456"},
                                            {"collaborateur_id", "c-operateur"},
                                            {"statut", "active"},
                                            {"expire_le_ms", 1800000900000}}})},
              {"tables",
               {{"joueurs",
                 json::array({{{"id", "j1"}, {"version_enregistrement", 3}}})},
                {"casse", "pas une liste"}}}};
}

struct Banc {
  std::unique_ptr<ServiceLan> service;
  std::string jeton;
  int requetes = 0;

  // The order matters: the snapshot brings the accounts, the challenge gives a nonce, and the
  // login answers it with an HMAC keyed by the stored hash. If a step fails, reading its reply as
  // JSON text throws, so fuzzing does not go on without a session.
  void remettreAZero() {
    OptionsServiceLan options;
    // A frozen clock makes runs repeatable and keeps the session from ageing.
    options.horloge = [] { return std::int64_t{1800000000000}; };
    options.lecteurFichiers =
        [](std::string_view chemin) -> std::optional<std::string> {
      if (chemin == "/index.html") {
        return std::string("<html><head></head></html>");
      }
      return std::nullopt;
    };
    service = std::make_unique<ServiceLan>(std::move(options));
    (void)service->majSnapshot(snapshot().dump());
    RequeteHttp defi;
    defi.methode = "POST";
    defi.chemin = "/api/wifi/defi";
    defi.corps = json{{"identifiant", "gestionnaire"}}.dump();
    const std::string nonce =
        json::parse(service->traiter(defi).corps)["nonce"];
    RequeteHttp connexion = defi;
    connexion.chemin = "/api/wifi/login";
    connexion.corps =
        json{{"identifiant", "gestionnaire"},
             {"defi", nonce},
             {"pin_preuve_hex",
              kalvor::maj::hmacSha256Hex(std::string(64, 'a'), nonce)}}
            .dump();
    jeton = json::parse(service->traiter(connexion).corps)["token"];
    requetes = 0;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees,
                                      std::size_t taille) {
  static Banc banc;
  // The first input builds the service without counting. The next 2000 raise the counter to 2000,
  // and the one after that rebuilds. Inputs rejected below count as well.
  if (!banc.service || ++banc.requetes > REQUETES_AVANT_REMISE_A_ZERO) {
    banc.remettreAZero();
  }
  const std::string_view octets(reinterpret_cast<const char *>(donnees),
                                taille);
  const auto fin = kalvor::http::finEntetes(octets);
  if (!fin || *fin > kalvor::http::TAILLE_MAX_ENTETES_OCTETS + 4) {
    return 0;
  }
  auto analyse = kalvor::http::analyserEntetes(octets.substr(0, *fin));
  auto *entete = std::get_if<kalvor::http::EnteteRequete>(&analyse);
  if (entete == nullptr) {
    return 0;
  }
  RequeteHttp requete = std::move(entete->requete);
  // substr stops at the end of the input: a declared length of 100 with 10 bytes left gives a
  // 10-byte body.
  requete.corps = std::string(octets.substr(*fin, entete->longueurCorps));
  // The real token changes with the login and could hardly be guessed, so a fixed word stands for
  // it.
  if (requete.jeton == "JETON") {
    requete.jeton = banc.jeton;
  }
  // The pushed snapshot stays in place for later inputs until the next rebuild, so a crash may
  // depend on earlier inputs.
  if (requete.methode == "SNAP") {
    (void)banc.service->majSnapshot(requete.corps);
    (void)banc.service->tirerMutations();
    return 0;
  }
  const auto reponse = banc.service->traiter(requete);
  const std::string octetsReponse =
      kalvor::http::serialiserReponse(reponse, requete.methode != "HEAD");
  if (octetsReponse.size() < 100) {
    __builtin_trap(); // status line and four headers at the very least
  }
  if (banc.requetes % 64 == 0) {
    // The principal's pull and acknowledgement, with one number that may
    // be unknown, already acknowledged or never handed out.
    const auto tirage = nlohmann::json::parse(banc.service->tirerMutations());
    // The braces make a list of one number, not a size: a 10-byte input gives 11. The range is 1
    // to 4096.
    std::vector<std::uint64_t> numeros{octets.size() % 4096 + 1};
    for (const auto &m : tirage["mutations"]) {
      numeros.push_back(m.value("seq", std::uint64_t{1}));
    }
    (void)banc.service->acquitterMutations(numeros);
  }
  return 0;
}
