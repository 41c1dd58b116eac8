/*
 * Meters wrong guesses and holds pending sign-in challenges, with the caller passing the current
 * time wherever it is needed. For codes, asking for the wait spends nothing; only a reported wrong
 * code takes a token, from the server's bucket and the address's bucket together. Sign-ins instead
 * count failures per pair, and a success wipes that count. Each collection is bounded, so adding
 * to a full one first evicts an entry.
 */
#include "lan/garde_acces.h"

#include "commun/temps_constant.h"

#include <algorithm>
#include <cmath>

namespace kalvor::lan {

namespace {
constexpr double MS_PAR_MINUTE = 60000.0;

std::string cleCouple(const std::string &identifiant,
                      const std::string &adresse) {
  // A line feed never occurs in either part.
  return identifiant + '\n' + adresse;
}
} // namespace

// Fractions of a token are kept, so frequent calls lose nothing: at 10 a minute, 3000 ms add 0.5.
// A clock that steps back changes nothing until it passes the last refill again.
void Seau::remplir(std::int64_t maintenantMs) {
  if (maintenantMs > derniereMs_) {
    jetons_ = std::min<double>(
        capacite_, jetons_ + static_cast<double>(maintenantMs - derniereMs_) *
                                 parMinute_ / MS_PAR_MINUTE);
    derniereMs_ = maintenantMs;
  }
}

std::int64_t Seau::attente(std::int64_t maintenantMs) {
  remplir(maintenantMs);
  if (jetons_ >= 1.0) {
    return 0;
  }
  // Rounded up so that a token is whole once the wait is over: with 0.25 left at 10 a minute, 0.75
  // * 60000 / 10 gives 4500 ms.
  return static_cast<std::int64_t>(
      std::ceil((1.0 - jetons_) * MS_PAR_MINUTE / parMinute_));
}

void Seau::consommer(std::int64_t maintenantMs) {
  remplir(maintenantMs);
  jetons_ = std::max(0.0, jetons_ - 1.0);
}

Seau &GardeAcces::seauAdresse(const std::string &adresse,
                              std::int64_t maintenantMs) {
  if (const auto it = adresses_.find(adresse); it != adresses_.end()) {
    return it->second;
  }
  if (adresses_.size() >= ADRESSES_SUIVIES_MAX) {
    // The map entry goes first, as its key is read from the list's front. Both must hold the same
    // addresses.
    adresses_.erase(ordreAdresses_.front());
    ordreAdresses_.erase(ordreAdresses_.begin());
  }
  ordreAdresses_.push_back(adresse);
  return adresses_
      .emplace(adresse, Seau(CODES_FAUX_ADRESSE_RAFALE,
                             CODES_FAUX_ADRESSE_PAR_MINUTE, maintenantMs))
      .first->second;
}

std::int64_t GardeAcces::attenteCodes(const std::string &adresse,
                                      std::int64_t maintenantMs) {
  if (!serveur_) {
    serveur_.emplace(CODES_FAUX_SERVEUR_RAFALE, CODES_FAUX_SERVEUR_PAR_MINUTE,
                     maintenantMs);
  }
  // Both buckets need a whole token, so the longer wait counts.
  return std::max(serveur_->attente(maintenantMs),
                  seauAdresse(adresse, maintenantMs).attente(maintenantMs));
}

void GardeAcces::codeFaux(const std::string &adresse,
                          std::int64_t maintenantMs) {
  if (!serveur_) {
    serveur_.emplace(CODES_FAUX_SERVEUR_RAFALE, CODES_FAUX_SERVEUR_PAR_MINUTE,
                     maintenantMs);
  }
  serveur_->consommer(maintenantMs);
  seauAdresse(adresse, maintenantMs).consommer(maintenantMs);
}

std::int64_t GardeAcces::attenteConnexion(const std::string &identifiant,
                                          const std::string &adresse,
                                          std::int64_t maintenantMs) {
  const auto it = couples_.find(cleCouple(identifiant, adresse));
  // A delay that has run out leaves the failure count in place, so the next wrong try blocks
  // again, for longer.
  if (it == couples_.end() || it->second.bloqueJusquaMs <= maintenantMs) {
    return 0;
  }
  return it->second.bloqueJusquaMs - maintenantMs;
}

void GardeAcces::connexionFausse(const std::string &identifiant,
                                 const std::string &adresse,
                                 std::int64_t maintenantMs) {
  const std::string cle = cleCouple(identifiant, adresse);
  if (!couples_.contains(cle) && couples_.size() >= COUPLES_SUIVIS_MAX) {
    // The one touched longest ago goes: an old pair is an idle guesser.
    const auto vieux = std::min_element(
        couples_.begin(), couples_.end(), [](const auto &a, const auto &b) {
          return a.second.dernierMs < b.second.dernierMs;
        });
    couples_.erase(vieux);
  }
  EssaisConnexion &essais = couples_[cle];
  essais.echecs += 1;
  essais.dernierMs = maintenantMs;
  if (essais.echecs >= ECHECS_AVANT_DELAI) {
    // The 5th failure waits 1000 ms, the 6th 2000, and the 11th would wait 64000 but is cut to
    // 60000. Capping the shift at 16 keeps it from overflowing on a long run of failures.
    const int doublements = std::min(essais.echecs - ECHECS_AVANT_DELAI, 16);
    essais.bloqueJusquaMs =
        maintenantMs + std::min(DELAI_CONNEXION_INITIAL_MS << doublements,
                                DELAI_CONNEXION_MAX_MS);
  }
}

void GardeAcces::connexionReussie(const std::string &identifiant,
                                  const std::string &adresse) {
  couples_.erase(cleCouple(identifiant, adresse));
}

void GardeAcces::ajouterDefi(Defi defi, std::int64_t maintenantMs) {
  // Expired challenges leave first so that they don't count towards either limit below.
  std::erase_if(defis_,
                [&](const Defi &d) { return d.expireMs <= maintenantMs; });
  const auto deLAdresse =
      std::count_if(defis_.begin(), defis_.end(),
                    [&](const Defi &d) { return d.adresse == defi.adresse; });
  if (static_cast<std::size_t>(deLAdresse) >= DEFIS_PAR_ADRESSE_MAX) {
    // The first match is this address's oldest, since new challenges go at the end.
    defis_.erase(std::find_if(defis_.begin(), defis_.end(), [&](const Defi &d) {
      return d.adresse == defi.adresse;
    }));
  }
  if (defis_.size() >= DEFIS_EN_COURS_MAX) {
    defis_.erase(defis_.begin());
  }
  defis_.push_back(std::move(defi));
}

bool GardeAcces::consommerDefi(std::string_view nonce,
                               const std::string &identifiant,
                               std::int64_t maintenantMs) {
  if (nonce.size() != 2 * OCTETS_DEFI) {
    return false;
  }
  for (auto it = defis_.begin(); it != defis_.end(); ++it) {
    if (egauxTempsConstant(it->nonce, nonce)) {
      // Worked out before the erase, which invalidates `it`. A matching nonce is used up even when
      // the account is wrong or the time has passed.
      const bool valable =
          it->identifiant == identifiant && it->expireMs > maintenantMs;
      defis_.erase(it);
      return valable;
    }
  }
  return false;
}

} // namespace kalvor::lan
