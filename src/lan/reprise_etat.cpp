#include "lan/reprise_etat.h"

#include "lan/texte.h"

#include <array>
#include <ctime>
#include <system_error>
#include <zlib.h>

using nlohmann::json;

namespace kalvor::lan {

namespace {

// Builds the document as it is read. A container below the top-level
// members joins its parent only once it is closed, so that a cut leaves no
// half element behind; the root and its member lists are kept as far as
// they got.
class LecteurPartiel {
public:
  bool null() { return scalaire(json(nullptr)); }
  bool boolean(bool v) { return scalaire(json(v)); }
  bool number_integer(json::number_integer_t v) { return nombre(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return nombre(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t &) {
    return nombre(json(v));
  }
  bool string(json::string_t &v) { return scalaire(json(std::move(v))); }
  bool binary(json::binary_t &) { return false; }
  bool start_object(std::size_t) { return ouvrir(json::object()); }
  bool start_array(std::size_t) { return ouvrir(json::array()); }
  bool key(json::string_t &cle) {
    validerNombre();
    pile_.back().cle = std::move(cle);
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }
  bool parse_error(std::size_t position, const std::string &,
                   const nlohmann::detail::exception &) {
    positionErreur_ = position;
    return false;
  }

  // The document read whole, or what could be kept of it.
  [[nodiscard]] std::optional<json> resultat() {
    if (racine_) {
      return std::move(racine_);
    }
    if (pile_.empty()) {
      return std::nullopt;
    }
    if (pile_.size() >= 2 && pile_[0].valeur.is_object() &&
        pile_[1].valeur.is_array()) {
      pile_[0].valeur[pile_[0].cle] = std::move(pile_[1].valeur);
    }
    return std::move(pile_[0].valeur);
  }
  [[nodiscard]] std::size_t positionErreur() const { return positionErreur_; }

private:
  struct Niveau {
    json valeur;
    std::string cle; // in an object: the member the next value is for
  };

  bool ouvrir(json vide) {
    validerNombre();
    if (pile_.size() >= PROFONDEUR_JSON_MAX) {
      return false;
    }
    pile_.push_back({std::move(vide), {}});
    return true;
  }

  bool fermer() {
    validerNombre();
    json valeur = std::move(pile_.back().valeur);
    pile_.pop_back();
    if (pile_.empty()) {
      racine_ = std::move(valeur);
      return true;
    }
    ajouter(std::move(valeur));
    return true;
  }

  bool scalaire(json valeur) {
    validerNombre();
    if (pile_.empty()) {
      racine_ = std::move(valeur);
      return true;
    }
    ajouter(std::move(valeur));
    return true;
  }

  // A number ends where the next token starts: one at the very end of a cut
  // file may have lost digits, so a top-level member waits for what follows.
  bool nombre(json valeur) {
    validerNombre();
    if (pile_.size() == 1 && pile_[0].valeur.is_object()) {
      nombreEnAttente_ = std::move(valeur);
      return true;
    }
    return scalaire(std::move(valeur));
  }

  void validerNombre() {
    if (nombreEnAttente_) {
      pile_[0].valeur[pile_[0].cle] = std::move(*nombreEnAttente_);
      nombreEnAttente_.reset();
    }
  }

  void ajouter(json valeur) {
    Niveau &parent = pile_.back();
    if (parent.valeur.is_array()) {
      parent.valeur.push_back(std::move(valeur));
    } else {
      parent.valeur[parent.cle] = std::move(valeur);
    }
  }

  std::vector<Niveau> pile_;
  std::optional<json> racine_;
  std::optional<json> nombreEnAttente_;
  std::size_t positionErreur_ = 0;
};

constexpr std::size_t CHIFFRES_CONTROLE = 8;

std::string controle(std::string_view texte) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: a line is far below 4 GiB.
  crc = crc32(crc, reinterpret_cast<const Bytef *>(texte.data()),
              static_cast<uInt>(texte.size()));
  static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5',
                                               '6', '7', '8', '9', 'a', 'b',
                                               'c', 'd', 'e', 'f'};
  std::string sortie(CHIFFRES_CONTROLE, '0');
  for (std::size_t i = 0; i < CHIFFRES_CONTROLE; ++i) {
    sortie[CHIFFRES_CONTROLE - 1 - i] = HEX[(crc >> (4 * i)) & 0xF];
  }
  return sortie;
}

// Whether `brute` carries a check under `membre` (its first member) and
// that check holds over the object without it: nothing when it carries
// none (written by an earlier version).
std::optional<bool> sceauValide(std::string_view brute,
                                std::string_view membre) {
  const std::string debut = "{\"" + std::string(membre) + "\":\"";
  const std::size_t finControle = debut.size() + CHIFFRES_CONTROLE;
  if (!brute.starts_with(debut) || brute.substr(finControle, 2) != "\",") {
    return std::nullopt;
  }
  std::string texte = "{";
  texte += brute.substr(finControle + 2);
  return brute.substr(debut.size(), CHIFFRES_CONTROLE) == controle(texte);
}

std::string deuxChiffres(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

LectureEtatFichier lireEtatTolerant(std::string_view texte) {
  LectureEtatFichier lecture;
  if (texte.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    lecture.endommage = true;
    lecture.raison = "le fichier est vide";
    return lecture;
  }
  // A changed byte inside a value still parses: only the check tells. What
  // parses is kept all the same, and the damage said.
  const bool scelleFaux = sceauValide(texte, MEMBRE_CONTROLE_ETAT) == false;
  LecteurPartiel lecteur;
  const bool entier = json::sax_parse(texte.begin(), texte.end(), &lecteur);
  auto valeur = lecteur.resultat();
  if (!entier) {
    lecture.endommage = true;
    lecture.raison = "le fichier est illisible à partir de l'octet " +
                     std::to_string(lecteur.positionErreur());
  }
  if (!valeur || !valeur->is_object()) {
    lecture.endommage = true;
    if (entier) {
      lecture.raison = "le fichier ne contient pas d'objet JSON";
    }
    return lecture;
  }
  if (entier && scelleFaux) {
    lecture.endommage = true;
    lecture.raison = "son contenu ne correspond plus à son contrôle "
                     "d'intégrité";
  }
  lecture.objet = std::move(*valeur);
  lecture.objet.erase(std::string(MEMBRE_CONTROLE_ETAT));
  return lecture;
}

LectureLignesAnticipees lireLignesAnticipees(std::string_view texte) {
  LectureLignesAnticipees lecture;
  std::size_t position = 0;
  while (!texte.empty()) {
    ++position;
    const std::size_t fin = texte.find('\n');
    const std::string_view brute =
        fin == std::string_view::npos ? texte : texte.substr(0, fin);
    texte.remove_prefix(fin == std::string_view::npos ? texte.size() : fin + 1);
    // Cut before its end of line, or its check fails: damaged.
    const bool entiere = fin != std::string_view::npos &&
                         sceauValide(brute, MEMBRE_CONTROLE_LIGNE) != false;
    const auto ligne = entiere ? lireJson(brute) : std::nullopt;
    if (ligne && ligne->is_object() && entierPositifDans(*ligne, "n")) {
      lecture.lignes.push_back({position, *ligne});
    } else {
      lecture.endommagees.push_back(position);
    }
  }
  return lecture;
}

std::string sceller(std::string_view json, std::string_view membre) {
  std::string texte = "{\"" + std::string(membre) + "\":\"";
  texte += controle(json);
  texte += "\",";
  texte += json.substr(1);
  return texte;
}

std::filesystem::path cheminMisDeCote(const std::filesystem::path &fichier,
                                      std::int64_t maintenantMs) {
  const std::time_t secondes = static_cast<std::time_t>(maintenantMs / 1000);
  std::tm t{};
#ifdef _WIN32
  gmtime_s(&t, &secondes);
#else
  gmtime_r(&secondes, &t);
#endif
  const std::string date =
      std::to_string(t.tm_year + 1900) + deuxChiffres(t.tm_mon + 1) +
      deuxChiffres(t.tm_mday) + "-" + deuxChiffres(t.tm_hour) +
      deuxChiffres(t.tm_min) + deuxChiffres(t.tm_sec);
  const std::string base = fichier.filename().string() + ".endommage-" + date;
  std::filesystem::path chemin = fichier.parent_path() / base;
  std::error_code code;
  for (int i = 2; std::filesystem::exists(chemin, code); ++i) {
    chemin = fichier.parent_path() / (base + "-" + std::to_string(i));
  }
  return chemin;
}

std::string decrireLignes(const std::vector<std::size_t> &lignes) {
  if (lignes.size() == 1) {
    return "la ligne " + std::to_string(lignes[0]);
  }
  std::string texte = "les lignes ";
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    if (i > 0) {
      texte += i + 1 == lignes.size() ? " et " : ", ";
    }
    texte += std::to_string(lignes[i]);
  }
  return texte;
}

} // namespace kalvor::lan
