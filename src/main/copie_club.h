// The host's own copy of the club, kept in the program's data folder, so
// that an emptied browser storage (a new browser, a new port, cleared
// data) can be given its club back. The page builds the copy; the host
// keeps it whole: every write lands atomically, and the copy it replaces
// is kept as the previous one.
#pragma once

#include "commun/resultat.h"
#include "commun/verrous.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kalvor {

class TableCommandes;

// Past this the page's bridge body limit refuses the call anyway.
inline constexpr std::size_t TAILLE_MAX_COPIE_CLUB_OCTETS = 96u * 1024u * 1024u;
// The page writes its identification members first; the host reads no
// further than this to find which club a copy belongs to.
inline constexpr std::size_t TAILLE_TETE_COPIE_OCTETS = 512;
inline constexpr std::size_t LONGUEUR_MAX_ID_CLUB = 64;

inline constexpr std::string_view NOM_COPIE_DERNIERE = "derniere.json";
inline constexpr std::string_view NOM_COPIE_PRECEDENTE = "precedente.json";
// An old previous copy set aside until its removal: "." + NOM_COPIE_PRECEDENTE
// + "." + a number + this.
inline constexpr std::string_view SUFFIXE_JETEE = ".jetee";

// The id of the club a copy names in its head (`"club_id":"…"` among its
// first members), when it names one made of letters, digits and "-".
[[nodiscard]] std::optional<std::string> idClubCopie(std::string_view texte);

class CopieClub {
public:
  explicit CopieClub(std::filesystem::path dossier);
  ~CopieClub();
  CopieClub(const CopieClub &) = delete;
  CopieClub &operator=(const CopieClub &) = delete;

  // Keeps `texte` (a JSON object) as the latest copy. The copy it replaces
  // becomes the previous one, unless it belongs to another club: that one
  // is set aside under its club's id, never overwritten by this club.
  [[nodiscard]] Resultat<Rien> ecrire(std::string_view texte);

  // What the page may offer back, as a JSON text: {"present": false} when
  // no copy is kept; else "contenuJson" (the copy's text), "source"
  // ("derniere" or "precedente") and, when the latest copy could not be
  // read whole, a French "message" saying that the previous one is given.
  [[nodiscard]] std::string lire() const;

  // Waits for a write in progress: a clean stop never leaves through one.
  void attendreEcritures() const;

  void enregistrerCommandes(TableCommandes &table);

  [[nodiscard]] const std::filesystem::path &dossier() const {
    return dossier_;
  }

private:
  void retirerTemporairesAbandonnes() const REQUIRES(ecriture_);
  // Removes old copies set aside by a write on a thread of its own (the
  // previous removal finished first), so that freeing their blocks is not
  // part of the write.
  void retirerPlusTard(std::vector<std::filesystem::path> fichiers)
      REQUIRES(ecriture_);

  std::filesystem::path dossier_;
  mutable Mutex ecriture_;
  // Whether the latest copy on disk is known whole: written by this run,
  // or read and checked once before the first rotation.
  bool derniereSaine_ GUARDED_BY(ecriture_) = false;
  bool nettoye_ GUARDED_BY(ecriture_) = false;
  unsigned jetees_ GUARDED_BY(ecriture_) = 0;
  std::thread retrait_ GUARDED_BY(ecriture_);
};

} // namespace kalvor
