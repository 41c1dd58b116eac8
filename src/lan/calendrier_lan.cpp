#include "lan/calendrier_lan.h"

#include "commun/temps_constant.h"
#include "lan/texte.h"
#include "platform/aleatoire.h"
#include "platform/fichier_durable.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace kalvor::lan {
namespace {

// The file is ours, but a hand edit or a cut write must not give phones a
// short or odd secret: anything but 64 lower-case hex digits is replaced.
bool secretValide(std::string_view secret) {
  return secret.size() == OCTETS_SECRET_CALENDRIER * 2 &&
         secret.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::optional<std::string> lireSecret(const std::filesystem::path &fichier) {
  std::ifstream flux(fichier, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  const std::string texte((std::istreambuf_iterator<char>(flux)),
                          std::istreambuf_iterator<char>());
  const json lu = json::parse(texte, nullptr, false);
  if (!lu.is_object()) {
    return std::nullopt;
  }
  const auto it = lu.find("secret");
  if (it == lu.end() || !it->is_string() ||
      !secretValide(it->get<std::string>())) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

http::ReponseHttp introuvable() {
  // The same bare answer whatever was wrong: a guesser cannot tell a
  // near miss, a missing secret or a calendar not yet pushed apart.
  return http::reponseTexte(404, "Not Found");
}

} // namespace

bool estCheminCalendrier(std::string_view chemin) {
  return chemin.starts_with(PREFIXE_CHEMIN_CALENDRIER);
}

Resultat<std::string> CalendrierLan::secretVerrouille(
    const std::optional<std::filesystem::path> &fichier) {
  if (!secret_.empty()) {
    return Resultat<std::string>::succes(secret_);
  }
  if (fichier) {
    if (auto lu = lireSecret(*fichier)) {
      return Resultat<std::string>::succes(std::move(*lu));
    }
  }
  auto neuf = plateforme::hexAleatoire(OCTETS_SECRET_CALENDRIER);
  if (!neuf.ok()) {
    return Resultat<std::string>::echec(
        "Adresse du calendrier impossible à créer : " + neuf.erreur());
  }
  if (fichier) {
    const auto dossier = plateforme::creerDossiers(
        fichier->parent_path(), plateforme::Visibilite::Privee);
    if (!dossier.ok()) {
      return Resultat<std::string>::echec(
          "Adresse du calendrier impossible à enregistrer : " +
          dossier.erreur());
    }
    // Written before it is handed out: an address a phone subscribed to
    // must still be the one served after the next start.
    const auto ecrit = plateforme::ecrireFichierDurable(
        *fichier, ecrireJson(json{{"secret", neuf.valeur()}}),
        plateforme::Visibilite::Privee);
    if (!ecrit.ok()) {
      return Resultat<std::string>::echec(
          "Adresse du calendrier impossible à enregistrer : " + ecrit.erreur());
    }
  }
  return neuf;
}

Resultat<std::string>
CalendrierLan::publier(std::string ics,
                       const std::optional<std::filesystem::path> &fichier) {
  Verrou verrou(mutex_);
  auto secret = secretVerrouille(fichier);
  if (!secret.ok()) {
    return secret;
  }
  secret_ = secret.valeur();
  ics_ = std::make_shared<const std::string>(std::move(ics));
  return Resultat<std::string>::succes(std::string(PREFIXE_CHEMIN_CALENDRIER) +
                                       secret_ +
                                       std::string(SUFFIXE_CHEMIN_CALENDRIER));
}

http::ReponseHttp CalendrierLan::servir(std::string_view chemin,
                                        const std::string &adresse,
                                        GardeAcces &garde,
                                        std::int64_t maintenantMs) {
  if (const auto attente = garde.attenteCodes(adresse, maintenantMs);
      attente > 0) {
    http::ReponseHttp r = http::reponseTexte(429, "Too Many Requests");
    r.entetesEnPlus +=
        "Retry-After: " + std::to_string((attente + 999) / 1000) + "\r\n";
    return r;
  }
  std::string_view demande =
      chemin.substr(std::min(chemin.size(), PREFIXE_CHEMIN_CALENDRIER.size()));
  if (demande.ends_with(SUFFIXE_CHEMIN_CALENDRIER)) {
    demande.remove_suffix(SUFFIXE_CHEMIN_CALENDRIER.size());
  }
  std::shared_ptr<const std::string> ics;
  bool juste = false;
  {
    Verrou verrou(mutex_);
    // Compared whole even when the lengths differ would leak nothing more:
    // the secret's length is public (every address shows it).
    juste = !secret_.empty() && ics_ &&
            chemin.ends_with(SUFFIXE_CHEMIN_CALENDRIER) &&
            egauxTempsConstant(demande, secret_);
    if (juste) {
      ics = ics_;
    }
  }
  if (!juste) {
    garde.codeFaux(adresse, maintenantMs);
    return introuvable();
  }
  // Calendar apps poll on their own schedule; each poll must see the
  // latest push, never a copy an intermediary kept.
  return http::ReponseHttp{200,
                           std::string(TYPE_CALENDRIER),
                           *ics,
                           {},
                           "Cache-Control: no-store\r\n"};
}

} // namespace kalvor::lan
