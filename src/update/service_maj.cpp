/*
 * Looks for updates and installs them by running curl as a child process and judging what it
 * brings back. One command fetches the manifest and returns it as JSON text; another streams a
 * package into a temporary file, checks it, renames it, then installs it, opens it or starts it.
 * Both require the first address and each redirect to begin with a configured prefix before curl
 * is given it. The download shares its running byte count with the progress command through
 * recus_, and the slow commands run as tasks while the short ones answer on the UI thread.
 */
#include "update/service_maj.h"

#include "commun/chemin_utf8.h"
#include "commun/temps_constant.h"
#include "commun/texte_ascii.h"
#include "files/noms_fichiers.h"
#include "main/deploiement.h"
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/erreur_systeme.h"
#include "platform/paquet_systeme.h"
#include "platform/processus.h"
#include "update/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace kalvor::maj {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view AGENT = "KALVOR-App/2.1";
// A body of 1023 bytes is refused even if its digest matches; 1024 passes this test.
constexpr std::size_t TAILLE_MIN_INSTALLEUR_OCTETS = 1024;
// pkexec's status when the password prompt was dismissed.
constexpr int CODE_AUTORISATION_REFUSEE = 126;
// Redirects are followed here, one hop at a time, so that every address
// on the way is checked against the allow-list (curl's own following
// would trust whatever the first server names).
constexpr int REDIRECTIONS_MAX = 5;
// What curl prints after the body: the status and, for a redirect, the
// absolute address it names.
constexpr std::string_view FORMAT_ISSUE = "\n%{http_code} %{redirect_url}";
// The same on the error output, after a marker, when the output carries a
// download's body.
constexpr std::string_view MARQUE_ISSUE = "KALVOR_ISSUE ";
// %{stderr} sends the rest of this text to the error output, so the standard output holds body
// bytes alone. The marker is spelled out here and in MARQUE_ISSUE: change both together, or
// lireIssueErreurs finds nothing and a redirect is taken for the final answer.
constexpr std::string_view FORMAT_ISSUE_ERREURS =
    "%{stderr}\nKALVOR_ISSUE %{http_code} %{redirect_url}\n";

// Declared ahead because lireIssue calls it before its definition.
int lireStatut(std::string_view texte);

// A statut of 0 means no status could be read; an empty redirection means curl named no next
// address.
struct Issue {
  int statut = 0;
  std::string redirection;
};

// Splits curl's output at the line FORMAT_ISSUE added.
Issue lireIssue(std::string_view sortie, std::string_view &corps) {
  // The last line break is the one to cut at, since the body may hold its own: "a\nb\n200 " gives
  // the body "a\nb" and status 200. corps is a view into sortie and is valid only as long as that
  // text is.
  const auto dernier = sortie.rfind('\n');
  if (dernier == std::string_view::npos) {
    corps = sortie;
    return {};
  }
  corps = sortie.substr(0, dernier);
  std::string_view ligne = sortie.substr(dernier + 1);
  const auto espace = ligne.find(' ');
  Issue issue;
  issue.statut = lireStatut(ligne.substr(0, espace));
  if (espace != std::string_view::npos) {
    issue.redirection = std::string(ligne.substr(espace + 1));
    while (!issue.redirection.empty() && (issue.redirection.back() == '\r' ||
                                          issue.redirection.back() == ' ')) {
      issue.redirection.pop_back();
    }
  }
  return issue;
}

// Finds the marked line FORMAT_ISSUE_ERREURS added among curl's error
// output.
Issue lireIssueErreurs(std::string_view erreurs) {
  // Searching from the end skips whatever curl wrote before the marker. With no marker the empty
  // Issue comes back, which estRedirection does not count as a redirect.
  const auto marque = erreurs.rfind(MARQUE_ISSUE);
  if (marque == std::string_view::npos) {
    return {};
  }
  std::string_view ligne = erreurs.substr(marque + MARQUE_ISSUE.size());
  ligne = ligne.substr(0, ligne.find('\n'));
  std::string_view corps;
  // The added line break is the separator lireIssue cuts at, so corps comes out empty. It views a
  // temporary string and must not be used after this statement; the Issue owns its copy of the
  // address.
  return lireIssue("\n" + std::string(ligne), corps);
}

bool estRedirection(const Issue &issue) {
  // Both conditions are needed: a 304 that names no address is a final answer, not a hop.
  return issue.statut >= 300 && issue.statut < 400 &&
         !issue.redirection.empty();
}

const std::string TEXTE_CONTROLE_REFUSE =
    "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos "
    "données sont intactes.";

// Compares bytes, case included. A text shorter than a prefix does not match it, and an empty list
// refuses every address.
bool commencePar(const std::string &texte,
                 const std::vector<std::string> &prefixes) {
  return std::any_of(
      prefixes.begin(), prefixes.end(),
      [&](const std::string &p) { return texte.compare(0, p.size(), p) == 0; });
}

int lireStatut(std::string_view texte) {
  texte = rogner(texte);
  if (!texte.empty() && texte.front() == '+') {
    texte.remove_prefix(1);
  }
  // Five digits at most keep std::stoi within range, so it cannot throw. "+200" gives 200; "70000"
  // passes this test but exceeds 65535 and gives 0, as does text with a letter in it.
  if (texte.empty() || texte.size() > 5 ||
      texte.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  int valeur = std::stoi(std::string(texte));
  return valeur <= 65535 ? valeur : 0;
}

// The JSON writer replaces invalid UTF-8 from the network or curl rather
// than failing.
std::string enJson(const nlohmann::json &valeur) {
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The options, then the authority that alone is trusted when the
// deployment names one, then the address last.
std::vector<std::string> argumentsCurl(std::vector<std::string> options,
                                       const std::string &autorite,
                                       const std::string &url) {
  if (!autorite.empty()) {
    options.insert(options.end(), {"--cacert", autorite});
  }
  options.push_back(url);
  return options;
}

// What the download became, computed while it streams in: no second pass
// over the file, and the digest is ready when the transfer ends.
class Examen {
public:
  // The first bytes are gathered across pieces, because a piece may be shorter than the signature.
  // With a 4-byte signature and pieces of 3 and 10 bytes, debut_ takes 3, then 1, then nothing
  // more; the digest and the size take all 13.
  void ajouter(std::string_view morceau) {
    const auto signature = plateforme::paquetSysteme().signature;
    if (debut_.size() < signature.size()) {
      debut_.append(morceau.substr(0, signature.size() - debut_.size()));
    }
    sha_.ajouter(morceau);
    taille_ += morceau.size();
  }
  [[nodiscard]] std::uint64_t taille() const { return taille_; }
  // A body shorter than the signature leaves debut_ short, so the comparison fails.
  [[nodiscard]] bool signatureAttendue() const {
    return debut_ == plateforme::paquetSysteme().signature;
  }
  // To be called after the last piece. telechargerEtLancer calls it once and keeps the text for
  // both the comparison and the reply.
  [[nodiscard]] std::string empreinte() { return enHex(sha_.terminer()); }

private:
  Sha256 sha_;
  std::uint64_t taille_ = 0;
  std::string debut_;
};

} // namespace

ConfigurationMaj configurationProduction() {
  ConfigurationMaj c;
  for (auto hote : deploiement::HOTES_MAJ) {
    for (auto chemin : deploiement::CHEMINS_MANIFESTE) {
      c.prefixesManifeste.push_back("https://" + std::string(hote) +
                                    std::string(chemin));
    }
    // The closing slash ends the host name; without it, a longer host name that starts the same
    // way would match too.
    c.prefixesTelechargement.push_back("https://" + std::string(hote) + "/");
  }
  c.programmeCurl = "curl";
  c.fichierAutorite = std::string(deploiement::AUTORITE_CERTIFICATION);
  c.ouvreur = std::string(plateforme::paquetSysteme().ouvreur);
  // The first element is the program and the others its leading arguments. If the list stays
  // empty, telechargerEtLancer skips installerPaquet and goes straight to the launch.
  for (auto argument : plateforme::paquetSysteme().installeur) {
    c.installeurPaquet.emplace_back(argument);
  }
  // Kept as a function, so the folder is looked up at each download rather than when the
  // configuration is built.
  c.dossierMaj = [] {
    return plateforme::dossierDonneesApplications() / "KALVOR" / "updates";
  };
  return c;
}

std::string nomInstalleur(std::string_view nomFichier) {
  const auto &paquet = plateforme::paquetSysteme();
  std::string nom = fichiers::nettoyerNomFichier(nomFichier, paquet.nomDefaut);
  const std::string bas = minusculesAscii(nom);
  const auto &ext = paquet.extension;
  // The size test comes first because the subtraction below would wrap on a shorter name. Only the
  // name is lowered, so the extension must be declared in lower case: with ".exe", "Setup.EXE"
  // stays as it is and "setup" becomes "setup.exe".
  if (bas.size() < ext.size() ||
      bas.compare(bas.size() - ext.size(), ext.size(), ext) != 0) {
    nom += ext;
  }
  return nom;
}

// Fails only when the first address is refused. Later trouble is reported inside a successful
// result, as status 0 with a text in "error", so the caller has to read the JSON and not just test
// ok().
Resultat<std::string>
ServiceMaj::verifierManifeste(const std::string &url) const {
  if (!commencePar(url, configuration_.prefixesManifeste)) {
    return Resultat<std::string>::echec(
        "Destination manifeste non autorisée (UNI-33).");
  }
  nlohmann::json resultat = {{"status", 0}, {"body", ""}, {"error", ""}};
  std::string adresse = url;
  // saut goes from 0 to 5: the first request, then at most five redirects. The time limit is
  // handed to each curl run, so it counts per hop and not for the whole chain.
  for (int saut = 0; saut <= REDIRECTIONS_MAX; ++saut) {
    auto execution = plateforme::executerEtCapturer(
        configuration_.programmeCurl,
        argumentsCurl({"--silent", "--show-error", "--max-time",
                       std::to_string(configuration_.delaiManifesteS),
                       "--user-agent", std::string(AGENT), "-H",
                       "Accept: application/json", "-w",
                       std::string(FORMAT_ISSUE)},
                      configuration_.fichierAutorite, adresse));
    if (!execution.ok()) {
      resultat["error"] =
          "\n" + configuration_.programmeCurl + ": " + execution.erreur();
      break;
    }
    // --fail is not among the options, so a 404 still ends with code 0 and reaches the caller as
    // status 404 with its body. A nonzero code means the transfer itself went wrong.
    if (execution.valeur().codeSortie != 0) {
      resultat["error"] = std::string(rogner(execution.valeur().erreurs));
      break;
    }
    std::string_view corps;
    const Issue issue = lireIssue(execution.valeur().sortie, corps);
    if (estRedirection(issue)) {
      if (!commencePar(issue.redirection, configuration_.prefixesManifeste)) {
        resultat["error"] = "Redirection vers une destination non autorisée "
                            "(UNI-33).";
        break;
      }
      // The body of a redirect is left aside; only the answer that ends the chain fills "body" and
      // "status".
      adresse = issue.redirection;
      continue;
    }
    resultat["body"] = std::string(rogner(corps));
    resultat["status"] = issue.statut;
    break;
  }
  return Resultat<std::string>::succes(enJson(resultat));
}

// Once the temporary file has been opened, each failure up to the rename removes it before
// returning. After the rename the verified package stays in the folder, even if installing or
// opening it fails.
Resultat<std::string>
ServiceMaj::telechargerEtLancer(const std::string &url,
                                std::string_view nomFichier,
                                std::string_view sha256Attendu) const {
  using R = Resultat<std::string>;
  if (!commencePar(url, configuration_.prefixesTelechargement)) {
    return R::echec("Destination de téléchargement non autorisée (UNI-33).");
  }
  // Lowered because enHex writes lower-case digits and the later comparison is exact. Only the
  // length is tested here; 64 characters that are not hex are turned away later, as no digest can
  // equal them.
  const std::string attendu = minusculesAscii(rogner(sha256Attendu));
  if (attendu.size() != 64) {
    return R::echec("Empreinte SHA-256 attendue invalide.");
  }
  const fs::path dossier = configuration_.dossierMaj();
  std::error_code erreur;
  fs::create_directories(dossier, erreur);
  if (erreur) {
    return R::echec("Dossier updates inaccessible : " +
                    plateforme::texteErreur(erreur));
  }
  const fs::path cible = dossier / cheminUtf8(nomInstalleur(nomFichier));
  // The download lands under a temporary name and takes the installer's
  // name only once verified: a cut or refused transfer never sits there.
  auto suffixe = plateforme::hexAleatoire(6);
  if (!suffixe.ok()) {
    return R::echec("Téléchargement impossible : " + suffixe.erreur());
  }
  // Placed in the target's own folder, so the rename does not have to cross volumes. The random
  // part keeps two downloads of the same package from writing into one file.
  const fs::path partiel =
      dossier / cheminUtf8("." + texteUtf8(cible.filename()) + "." +
                           suffixe.valeur() + ".partiel");
  // The removal's own error is dropped so that the caller reports the first cause. An open file is
  // closed before this is called, since Windows may refuse to delete it otherwise.
  auto supprimerPartiel = [&] {
    std::error_code ignore;
    fs::remove(partiel, ignore);
  };
  // curl writes the body to its output; the host streams it into the
  // temporary file and the digest at once (the file is never whole in
  // memory) and counts what arrived for the progress command.
  std::optional<Examen> examen;
  std::ofstream fichier;
  bool ecritureRatee = false;
  std::string adresse = url;
  // No condition here: the hop limit can only be judged once an answer proves to be another
  // redirect, further down.
  for (int saut = 0;; ++saut) {
    // A redirect's own body is dropped with the file of its hop.
    examen.emplace();
    fichier.close();
    // On the first hop no file is open yet, so close() sets the fail bit; clear() resets it before
    // opening.
    fichier.clear();
    fichier.open(partiel, std::ios::binary | std::ios::trunc);
    if (!fichier) {
      supprimerPartiel();
      return R::echec("Lecture du fichier impossible : " +
                      plateforme::texteErreurSysteme(errno));
    }
    // Progress starts again from zero at each hop, so the bytes of a redirect's body are not
    // counted as part of the package.
    recus_ = 0;
    auto execution = plateforme::executerEnFlux(
        configuration_.programmeCurl,
        argumentsCurl({"--fail", "--silent", "--show-error", "--max-time",
                       std::to_string(configuration_.delaiTelechargementS),
                       "--user-agent", std::string(AGENT), "-w",
                       std::string(FORMAT_ISSUE_ERREURS)},
                      configuration_.fichierAutorite, adresse),
        [&](std::string_view morceau) {
          // Written first, digested after: a piece the stream refuses enters neither the digest
          // nor the count. The flag keeps the reason, which is read once the run is over.
          if (!fichier.write(morceau.data(),
                             static_cast<std::streamsize>(morceau.size()))) {
            ecritureRatee = true;
            return false;
          }
          examen->ajouter(morceau);
          recus_ += morceau.size();
          return true;
        });
    if (!execution.ok()) {
      fichier.close();
      supprimerPartiel();
      return R::echec("Téléchargement impossible : " + execution.erreur());
    }
    // flush() pushes out buffered bytes, so a full disk can show up here. Tested before the exit
    // code, so that a failed write is not announced as an interrupted download.
    if (ecritureRatee || !fichier.flush()) {
      fichier.close();
      supprimerPartiel();
      return R::echec("Lecture du fichier impossible : écriture refusée.");
    }
    if (execution.valeur().codeSortie != 0) {
      fichier.close();
      supprimerPartiel();
      return R::echec("Téléchargement interrompu. Appuyez sur Réessayer.");
    }
    const Issue issue = lireIssueErreurs(execution.valeur().erreurs);
    if (!estRedirection(issue)) {
      break;
    }
    // Checked before the next turn of the loop, so no request goes to an address outside the
    // prefixes.
    if (!commencePar(issue.redirection,
                     configuration_.prefixesTelechargement)) {
      fichier.close();
      supprimerPartiel();
      return R::echec("Destination de téléchargement non autorisée (UNI-33).");
    }
    // Reached with saut at 5 when the sixth request answers with yet another redirect: five have
    // been followed already.
    if (saut == REDIRECTIONS_MAX) {
      fichier.close();
      supprimerPartiel();
      return R::echec("Téléchargement interrompu. Appuyez sur Réessayer.");
    }
    adresse = issue.redirection;
  }
  fichier.close();
  // close() may fail as well, and its fail bit is read here, before the content is judged.
  if (!fichier) {
    supprimerPartiel();
    return R::echec("Lecture du fichier impossible : écriture refusée.");
  }
  const std::string empreinte = examen->empreinte();
  // Any one of the three tests refuses the file: the size, the first bytes, or the digest.
  if (examen->taille() < TAILLE_MIN_INSTALLEUR_OCTETS ||
      !examen->signatureAttendue() || !egauxTempsConstant(empreinte, attendu)) {
    supprimerPartiel();
    return R::echec(TEXTE_CONTROLE_REFUSE);
  }
  // A file already bearing this name, from an earlier download for instance, is replaced.
  fs::rename(partiel, cible, erreur);
  if (erreur) {
    supprimerPartiel();
    return R::echec("Lecture du fichier impossible : " +
                    plateforme::texteErreur(erreur));
  }
  const std::string messageConserve =
      " Toutes vos données locales sont conservées.";
  // Shared by both successful endings, installed or launched; only the first sentence differs.
  auto reponse = [&](std::string_view premiere) {
    return R::succes(
        enJson({{"ok", true},
                {"path", texteUtf8(cible)},
                {"sha256", empreinte},
                {"message", std::string(premiere) + messageConserve}}));
  };
  // Three outcomes: installed, and the reply leaves at once; a failure with a text, which is
  // returned as it is; a failure without one, which falls through to the launch below.
  if (!configuration_.installeurPaquet.empty()) {
    auto installation = installerPaquet(cible);
    if (installation.ok()) {
      return reponse(plateforme::paquetSysteme().messageInstalle);
    }
    if (!installation.erreur().empty()) {
      return R::echec(installation.erreur());
    }
    // No installer on this machine: the opener's turn.
  }
  // The verified package goes to the system's opener, which hands it to
  // whatever installs such packages for the user; without an opener
  // (Windows) the verified installer is the program started.
  auto lancement = configuration_.ouvreur.empty()
                       ? plateforme::lancerDetache(texteUtf8(cible), {})
                       : plateforme::lancerDetache(configuration_.ouvreur,
                                                   {texteUtf8(cible)});
  if (!lancement.ok()) {
    return R::echec("Ouverture de l'installeur impossible : " +
                    lancement.erreur());
  }
  // The program was started detached, so this reply says it was launched and not that the
  // installation is finished.
  return reponse(plateforme::paquetSysteme().messageLance);
}

// Needs a non-empty installeurPaquet, since begin() + 1 and front() are used without a test;
// telechargerEtLancer checks that first. An empty error text is a signal to that caller, so each
// real failure must carry a message.
Resultat<Rien>
ServiceMaj::installerPaquet(const std::filesystem::path &paquet) const {
  std::vector<std::string> arguments(configuration_.installeurPaquet.begin() +
                                         1,
                                     configuration_.installeurPaquet.end());
  // The package's path comes last: a list of "p", "a", "b" runs p with a, b and the path.
  arguments.push_back(texteUtf8(paquet));
  auto execution = plateforme::executerEtCapturer(
      configuration_.installeurPaquet.front(), arguments);
  if (!execution.ok()) {
    // An empty text: nothing could be started, the caller tries the opener.
    return Resultat<Rien>::echec("");
  }
  const int code = execution.valeur().codeSortie;
  if (code == 0) {
    return Resultat<Rien>::succes({});
  }
  if (code == CODE_AUTORISATION_REFUSEE) {
    return Resultat<Rien>::echec(
        "Installation annulée : l'autorisation d'administrateur n'a pas été "
        "donnée. Le paquet vérifié reste dans " +
        texteUtf8(paquet) + ".");
  }
  // apt-get's last line says why (a missing dependency, a locked database).
  std::string_view erreurs = rogner(execution.valeur().erreurs);
  // "first\nlast" is cut down to "last"; a single line is kept whole. If the error output is
  // empty, the message falls back on the exit code, for example "code de sortie 100".
  const auto saut = erreurs.rfind('\n');
  if (saut != std::string_view::npos) {
    erreurs = rogner(erreurs.substr(saut + 1));
  }
  return Resultat<Rien>::echec("Installation du paquet impossible : " +
                               (erreurs.empty()
                                    ? "code de sortie " + std::to_string(code)
                                    : std::string(erreurs)));
}

// Three of the handlers capture this, so the service must outlive the table's use of them.
void ServiceMaj::enregistrerCommandes(TableCommandes &table) const {
  table.enregistrer("plateforme_maj",
                    {{}, FilExecution::Ui, [](const nlohmann::json &) {
                       return ReponseCommande::succes(
                           std::string(plateforme::paquetSysteme().plateforme));
                     }});
  // Answered on the UI thread: a counter read, while the download itself
  // holds a worker.
  table.enregistrer("progression_maj_exe",
                    {{}, FilExecution::Ui, [this](const nlohmann::json &) {
                       return ReponseCommande::succes(nlohmann::json{
                           {"recus", static_cast<std::uint64_t>(recus_)}});
                     }});
  table.enregistrer("verifier_manifeste_maj_http",
                    {{{"url", TypeArgument::Texte}},
                     FilExecution::Tache,
                     [this](const nlohmann::json &a) {
                       auto r = verifierManifeste(a["url"].get<std::string>());
                       return r.ok() ? ReponseCommande::succes(r.valeur())
                                     : ReponseCommande::echec(r.erreur());
                     }});
  // Answers only once the transfer and the checks are over and the package is installed or
  // launched, so the wait includes the package installer's run when there is one.
  table.enregistrer("telecharger_et_lancer_maj_exe",
                    {{{"url", TypeArgument::Texte},
                      {"nomFichier", TypeArgument::Texte},
                      {"sha256Attendu", TypeArgument::Texte}},
                     FilExecution::Tache,
                     [this](const nlohmann::json &a) {
                       auto r = telechargerEtLancer(
                           a["url"].get<std::string>(),
                           a["nomFichier"].get<std::string>(),
                           a["sha256Attendu"].get<std::string>());
                       return r.ok() ? ReponseCommande::succes(r.valeur())
                                     : ReponseCommande::echec(r.erreur());
                     }});
}

} // namespace kalvor::maj
