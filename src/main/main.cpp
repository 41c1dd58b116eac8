// Start-up: LAN state, application context, command table, then the
// desktop window, or browser mode when asked or when there is no display.
#include "commun/table_commandes.h"
#include "files/service_fichiers.h"
#include "lan/commandes_lan.h"
#include "main/contexte_application.h"
#include "main/copie_club.h"
#include "main/deploiement.h"
#include "main/mode_fenetre.h"
#include "main/mode_navigateur.h"
#include "platform/dossiers.h"
#include "platform/fenetre.h"
#include "platform/fil.h"
#include "platform/processus.h"
#include "platform/signaux.h"
#include "update/service_maj.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int CODE_CONTEXTE_IMPOSSIBLE = 101;
constexpr int CODE_DEMARRAGE_IMPOSSIBLE = 1;
constexpr int CODE_USAGE = 2;
constexpr int CODE_ENCORE_OUVERT = 3;
// How long `--fermer` waits for the running copies' clean stop.
constexpr std::chrono::milliseconds DELAI_FERMETURE_MS{15000};

struct OptionsLigne {
  bool navigateur = false;
  std::uint16_t port = kalvor::deploiement::PORT_NAVIGATEUR;
  std::optional<std::string> essaiFumee;
  // Asks the running copies to stop, waits for them, and serves nothing
  // (the Windows installer's first step).
  bool fermer = false;
};

std::optional<OptionsLigne>
lireOptions(const std::vector<std::string> &arguments) {
  OptionsLigne options;
  const std::size_t nombre = arguments.size();
  for (std::size_t i = 0; i < nombre; ++i) {
    std::string_view option = arguments[i];
    if (option == "--navigateur") {
      options.navigateur = true;
    } else if (option == "--port" && i + 1 < nombre) {
      std::string_view texte = arguments[++i];
      unsigned valeur = 0;
      auto [fin, erreur] =
          std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
      if (erreur != std::errc() || fin != texte.data() + texte.size() ||
          valeur == 0 || valeur > 65535) {
        std::cerr << "Port invalide : " << texte << "\n";
        return std::nullopt;
      }
      options.port = static_cast<std::uint16_t>(valeur);
    } else if (option == "--fermer") {
      options.fermer = true;
    } else if (option == "--essai-fumee" && i + 1 < nombre) {
      options.essaiFumee = arguments[++i];
    } else {
      std::cerr << "Option inconnue : " << option
                << "\nUsage : kalvor [--navigateur] [--port N] "
                   "[--essai-fumee page.html] [--fermer]\n";
      return std::nullopt;
    }
  }
  return options;
}

} // namespace

int main(int argc, char **argv) {
  kalvor::plateforme::rendrePileInutilisee();
  kalvor::plateforme::rattacherConsoleParente();
  auto options =
      lireOptions(kalvor::plateforme::argumentsProgramme(argc, argv));
  if (!options) {
    return CODE_USAGE;
  }
  if (options->fermer) {
    auto fermeture =
        kalvor::plateforme::fermerProgrammesOuverts(DELAI_FERMETURE_MS);
    if (!fermeture.ok()) {
      std::cerr << fermeture.erreur() << "\n";
      return CODE_ENCORE_OUVERT;
    }
    std::cout << (fermeture.valeur() == 0 ? "Aucun KALVOR Quorvane ouvert."
                                          : "KALVOR Quorvane a été fermé.")
              << std::endl;
    return 0;
  }
  kalvor::plateforme::ignorerSigpipe();
  kalvor::plateforme::ignorerSigxfsz();
  // Before any thread: every connection is an open file, and both servers
  // size their connection caps from this limit.
  (void)kalvor::plateforme::releverLimiteFichiersOuverts();

  kalvor::SourceWeb source;
  if (auto dossier =
          kalvor::plateforme::variableEnvironnement("KALVOR_DOSSIER_WEB")) {
    source = kalvor::SourceWeb(*dossier);
  }

  // LAN sharing state, created before the context and not yet listening;
  // it serves the same page files as the window.
  kalvor::lan::OptionsServiceLan optionsLan;
  optionsLan.lecteurFichiers = [source](std::string_view chemin) {
    return source.lire(chemin);
  };
  // A carried file already decompressed (by the page's own first load, or
  // an earlier phone) is answered by the event loop without a worker; the
  // first request for each one goes to a worker, which decompresses it.
  optionsLan.lecteurImmediat = [source](std::string_view chemin) {
    return source.lireEnMemoire(chemin);
  };
  optionsLan.dossierDonnees = kalvor::lan::dossierDonneesSysteme();
  const auto serviceLan =
      std::make_shared<kalvor::lan::ServiceLan>(std::move(optionsLan));
  auto contexte = kalvor::construireContexte(std::move(source));
  if (!contexte.ok()) {
    std::cerr << "Contexte de l'application impossible à construire : "
              << contexte.erreur() << "\n";
    return CODE_CONTEXTE_IMPOSSIBLE;
  }

  kalvor::TableCommandes table;
  const kalvor::fichiers::ServiceFichiers fichiers(
      kalvor::fichiers::configurationProduction());
  fichiers.enregistrerCommandes(table);
  const kalvor::maj::ServiceMaj maj(kalvor::maj::configurationProduction());
  maj.enregistrerCommandes(table);
  kalvor::lan::enregistrerCommandesLan(table, serviceLan);
  // The program's own folder, beside the window's web data: the club's
  // copy lives on whichever browser or port the page comes through.
  const auto dossierProgramme =
      kalvor::plateforme::dossierDonneesApplications() / "KALVOR" /
      contexte.valeur().identite.identifiant;
  kalvor::CopieClub copieClub(dossierProgramme / "copie-club");
  copieClub.enregistrerCommandes(table);

  const bool affichage = !options->navigateur &&
                         kalvor::plateforme::affichageAnnonce() &&
                         kalvor::plateforme::initialiserAffichage();
  if (affichage) {
    auto code = kalvor::executerModeFenetre(contexte.valeur(), table,
                                            options->essaiFumee);
    copieClub.attendreEcritures();
    if (!code) {
      std::cerr << "Erreur au démarrage de l'application KALVOR\n";
      return CODE_DEMARRAGE_IMPOSSIBLE;
    }
    return *code;
  }
  // Without --navigateur a person started the program: it greets them
  // where the system has a greeting for browser mode.
  kalvor::DemarrageNavigateur demarrage;
  demarrage.port = options->port;
  demarrage.accueil = !options->navigateur;
  demarrage.dossierDonnees = dossierProgramme;
  demarrage.avantSortie = [&copieClub] { copieClub.attendreEcritures(); };
  return kalvor::executerModeNavigateur(contexte.valeur(), table, demarrage);
}
