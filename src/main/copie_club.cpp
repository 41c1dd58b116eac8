#include "main/copie_club.h"

#include "commun/json_borne.h"
#include "commun/table_commandes.h"
#include "platform/fichier_durable.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kalvor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CLE_ID_CLUB = "\"club_id\":\"";
constexpr std::string_view PREFIXE_AUTRE_CLUB = "autre-club-";

std::optional<std::string> lireFichier(const fs::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  if (flux.bad()) {
    return std::nullopt;
  }
  return std::move(contenu).str();
}

std::string teteFichier(const fs::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  std::string tete(TAILLE_TETE_COPIE_OCTETS, '\0');
  flux.read(tete.data(), static_cast<std::streamsize>(tete.size()));
  tete.resize(static_cast<std::size_t>(flux.gcount()));
  return tete;
}

// A copy cut by a crash, or damaged on disk, is not valid JSON any more.
bool copieEntiere(std::string_view texte) {
  return !texte.empty() && texte.front() == '{' &&
         profondeurJsonAcceptable(texte) && nlohmann::json::accept(texte);
}

std::string texteErreurFs(const std::error_code &e) { return e.message(); }

} // namespace

std::optional<std::string> idClubCopie(std::string_view texte) {
  const std::string_view tete =
      texte.substr(0, std::min(texte.size(), TAILLE_TETE_COPIE_OCTETS));
  const auto debut = tete.find(CLE_ID_CLUB);
  if (debut == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view reste = tete.substr(debut + CLE_ID_CLUB.size());
  const auto fin = reste.find('"');
  if (fin == std::string_view::npos || fin == 0 || fin > LONGUEUR_MAX_ID_CLUB) {
    return std::nullopt;
  }
  const std::string_view id = reste.substr(0, fin);
  for (const char c : id) {
    const bool permis = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-';
    if (!permis) {
      return std::nullopt;
    }
  }
  return std::string(id);
}

CopieClub::CopieClub(fs::path dossier) : dossier_(std::move(dossier)) {}

Resultat<Rien> CopieClub::ecrire(std::string_view texte) {
  using R = Resultat<Rien>;
  if (texte.size() > TAILLE_MAX_COPIE_CLUB_OCTETS) {
    return R::echec("Copie du club trop volumineuse.");
  }
  // The page sends the text whole or not at all; a text that does not even
  // close its object is not a copy to keep over a good one.
  if (texte.size() < 2 || texte.front() != '{' || texte.back() != '}') {
    return R::echec("Copie du club illisible : un objet JSON est attendu.");
  }
  const auto club = idClubCopie(texte);
  if (!club) {
    return R::echec("Copie du club illisible : identifiant du club absent.");
  }
  const Verrou verrou(ecriture_);
  if (auto r =
          plateforme::creerDossiers(dossier_, plateforme::Visibilite::Privee);
      !r.ok()) {
    return R::echec("Création dossier impossible : " + r.erreur());
  }
  const fs::path derniere = dossier_ / NOM_COPIE_DERNIERE;
  const fs::path precedente = dossier_ / NOM_COPIE_PRECEDENTE;
  std::error_code erreur;
  std::vector<fs::path> aRetirer;
  if (!nettoye_) {
    retirerTemporairesAbandonnes();
    nettoye_ = true;
  }
  if (fs::exists(derniere, erreur)) {
    if (!derniereSaine_) {
      const auto ancien = lireFichier(derniere);
      derniereSaine_ = ancien && copieEntiere(*ancien);
    }
    // A damaged latest copy is simply replaced: the previous one stays.
    if (derniereSaine_) {
      const auto ancienClub = idClubCopie(teteFichier(derniere));
      const fs::path place = ancienClub && *ancienClub != *club
                                 ? dossier_ / (std::string(PREFIXE_AUTRE_CLUB) +
                                               *ancienClub + ".json")
                                 : precedente;
      // Renaming over the previous copy would free its blocks inside this
      // write; it is set aside under a name of its own and removed once
      // the new copy is safe, off this call.
      if (place == precedente && fs::exists(precedente, erreur)) {
        const fs::path jetee =
            dossier_ / ("." + std::string(NOM_COPIE_PRECEDENTE) + "." +
                        std::to_string(++jetees_) + std::string(SUFFIXE_JETEE));
        fs::rename(precedente, jetee, erreur);
        if (!erreur) {
          aRetirer.push_back(jetee);
        }
        erreur.clear();
      }
      fs::rename(derniere, place, erreur);
      if (erreur) {
        return R::echec("Écriture de la copie du club impossible : " +
                        texteErreurFs(erreur));
      }
      if (place != precedente) {
        // The previous copy was the other club's too, older than the one
        // just set aside.
        fs::remove(precedente, erreur);
      }
    }
  }
  derniereSaine_ = false;
  auto ecriture = plateforme::ecrireFichierDurable(
      derniere, texte, plateforme::Visibilite::Privee);
  retirerPlusTard(std::move(aRetirer));
  if (!ecriture.ok()) {
    return R::echec("Écriture de la copie du club impossible : " +
                    ecriture.erreur());
  }
  derniereSaine_ = true;
  return R::succes({});
}

std::string CopieClub::lire() const {
  const Verrou verrou(ecriture_);
  const fs::path derniere = dossier_ / NOM_COPIE_DERNIERE;
  const fs::path precedente = dossier_ / NOM_COPIE_PRECEDENTE;
  std::error_code erreur;
  const bool derniereExiste = fs::exists(derniere, erreur);
  if (derniereExiste) {
    if (auto texte = lireFichier(derniere); texte && copieEntiere(*texte)) {
      return nlohmann::json{{"present", true},
                            {"source", "derniere"},
                            {"contenuJson", std::move(*texte)}}
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  const bool precedenteExiste = fs::exists(precedente, erreur);
  if (precedenteExiste) {
    if (auto texte = lireFichier(precedente); texte && copieEntiere(*texte)) {
      nlohmann::json r{{"present", true},
                       {"source", "precedente"},
                       {"contenuJson", std::move(*texte)}};
      if (derniereExiste) {
        r["message"] = "La dernière copie du club conservée par "
                       "l'application est endommagée : la copie précédente "
                       "est proposée à sa place.";
      }
      return r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  if (derniereExiste || precedenteExiste) {
    return nlohmann::json{
        {"present", false},
        {"message", "Les copies du club conservées par l'application sont "
                    "endommagées : aucune ne peut être restaurée."}}
        .dump();
  }
  return nlohmann::json{{"present", false}}.dump();
}

CopieClub::~CopieClub() {
  if (retrait_.joinable()) {
    retrait_.join();
  }
}

void CopieClub::retirerPlusTard(std::vector<fs::path> fichiers) {
  if (retrait_.joinable()) {
    retrait_.join();
  }
  if (fichiers.empty()) {
    return;
  }
  retrait_ = std::thread([fichiers = std::move(fichiers)] {
    for (const auto &f : fichiers) {
      std::error_code ignoree;
      fs::remove(f, ignoree);
    }
  });
}

void CopieClub::retirerTemporairesAbandonnes() const {
  // A write killed before its rename leaves its temporary file behind, and
  // a run stopped before its removal an old copy set aside; nothing else
  // writes these names, and no write of this run has begun.
  const std::string prefixe = "." + std::string(NOM_COPIE_DERNIERE) + ".";
  const std::string prefixeJetee =
      "." + std::string(NOM_COPIE_PRECEDENTE) + ".";
  std::error_code erreur;
  for (const auto &entree : fs::directory_iterator(dossier_, erreur)) {
    const std::string nom = entree.path().filename().string();
    if ((nom.starts_with(prefixe) && nom.ends_with(".tmp")) ||
        (nom.starts_with(prefixeJetee) && nom.ends_with(SUFFIXE_JETEE))) {
      std::error_code ignoree;
      fs::remove(entree.path(), ignoree);
    }
  }
}

void CopieClub::attendreEcritures() const { const Verrou verrou(ecriture_); }

void CopieClub::enregistrerCommandes(TableCommandes &table) {
  // Tasks, not the UI thread: a copy of several megabytes flushed to disk
  // must not hold up the sharing cycle's calls queued behind it.
  table.enregistrer("ecrire_copie_club",
                    {{{"contenuJson", TypeArgument::Texte}},
                     FilExecution::Tache,
                     [this](const nlohmann::json &a) {
                       auto r = ecrire(
                           a["contenuJson"].get_ref<const std::string &>());
                       return r.ok() ? ReponseCommande::succes(nullptr)
                                     : ReponseCommande::echec(r.erreur());
                     }});
  table.enregistrer("lire_copie_club",
                    {{}, FilExecution::Tache, [this](const nlohmann::json &) {
                       return ReponseCommande::succes(lire());
                     }});
}

} // namespace kalvor
