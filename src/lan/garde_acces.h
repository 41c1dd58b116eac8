// Budgets against guessing on the team API: wrong invitation codes (per
// client address and for the whole server), wrong sign-ins (per account
// and client address, so one device's wrong tries never delay another's
// right PIN), and the one-time challenges a sign-in answers. Pure state
// under the service's one mutex; times are milliseconds since 1970.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::lan {

// Wrong invitation codes. Six digits make 1,000,000 codes and one lives 15
// minutes: at 30 a minute for the whole server a guesser covers 450 of
// them in a code's life, and a code dies after 100 wrong tries, so the
// odds of one falling are 1 in 10,000 at most. A club's phones mistype a
// code a few times at most.
constexpr int CODES_FAUX_SERVEUR_PAR_MINUTE = 30;
constexpr int CODES_FAUX_SERVEUR_RAFALE = 10;
constexpr int CODES_FAUX_ADRESSE_PAR_MINUTE = 10;
constexpr int CODES_FAUX_ADRESSE_RAFALE = 5;
// Wrong codes tried while an invitation was live, past which it is dead.
constexpr int CODES_FAUX_PAR_INVITATION_MAX = 100;
// Addresses followed at once; a guesser cycling through more only frees
// the oldest, the server-wide budget still holds.
constexpr std::size_t ADRESSES_SUIVIES_MAX = 4096;

// Sign-in: after this many wrong credentials in a row from one address for
// one account, each further try from there waits a delay that doubles up
// to the maximum. Other addresses are never delayed by it.
constexpr int ECHECS_AVANT_DELAI = 5;
constexpr std::int64_t DELAI_CONNEXION_INITIAL_MS = 1000;
constexpr std::int64_t DELAI_CONNEXION_MAX_MS = 60000;
constexpr std::size_t COUPLES_SUIVIS_MAX = 4096;

// One-time sign-in challenges: a nonce bound to one account, used once.
constexpr std::int64_t DUREE_DEFI_MS = 60000;
constexpr std::size_t OCTETS_DEFI = 32;
constexpr std::size_t DEFIS_EN_COURS_MAX = 512;
// One address holds this many at once: asking more drops its oldest, never
// another device's.
constexpr std::size_t DEFIS_PAR_ADRESSE_MAX = 8;

// Token bucket: `capacite` tries at once, `parMinute` come back a minute.
class Seau {
public:
  Seau() = default;
  Seau(int capacite, int parMinute, std::int64_t maintenantMs)
      : jetons_(capacite), capacite_(capacite), parMinute_(parMinute),
        derniereMs_(maintenantMs) {}
  // Milliseconds until a try is allowed again; 0 when one is allowed now.
  [[nodiscard]] std::int64_t attente(std::int64_t maintenantMs);
  void consommer(std::int64_t maintenantMs);

private:
  void remplir(std::int64_t maintenantMs);
  double jetons_ = 0;
  int capacite_ = 0;
  int parMinute_ = 0;
  std::int64_t derniereMs_ = 0;
};

struct EssaisConnexion {
  int echecs = 0; // wrong credentials in a row
  std::int64_t bloqueJusquaMs = 0;
  std::int64_t dernierMs = 0;
};

struct Defi {
  std::string nonce;
  std::string identifiant; // lower case
  std::string adresse;
  std::int64_t expireMs = 0;
};

class GardeAcces {
public:
  // Invitation codes. `attenteCodes` before looking the code up (a refused
  // guess must learn nothing); `codeFaux` once it proved wrong.
  [[nodiscard]] std::int64_t attenteCodes(const std::string &adresse,
                                          std::int64_t maintenantMs);
  void codeFaux(const std::string &adresse, std::int64_t maintenantMs);

  // Sign-in failures by account and address.
  [[nodiscard]] std::int64_t attenteConnexion(const std::string &identifiant,
                                              const std::string &adresse,
                                              std::int64_t maintenantMs);
  void connexionFausse(const std::string &identifiant,
                       const std::string &adresse, std::int64_t maintenantMs);
  void connexionReussie(const std::string &identifiant,
                        const std::string &adresse);

  void ajouterDefi(Defi defi, std::int64_t maintenantMs);
  // Takes the challenge out (single use) if it is live and for that account.
  [[nodiscard]] bool consommerDefi(std::string_view nonce,
                                   const std::string &identifiant,
                                   std::int64_t maintenantMs);

private:
  Seau &seauAdresse(const std::string &adresse, std::int64_t maintenantMs);

  std::optional<Seau> serveur_;
  std::map<std::string, Seau, std::less<>> adresses_;
  std::vector<std::string> ordreAdresses_; // oldest first
  std::map<std::string, EssaisConnexion, std::less<>> couples_;
  std::vector<Defi> defis_; // oldest first
};

} // namespace kalvor::lan
