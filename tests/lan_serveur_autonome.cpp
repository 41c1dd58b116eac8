// Runs the LAN sharing service alone, as the host would, for the crash test
// and the benchmark: kalvor_lan_autonome --port N [--snapshot FILE]
// [--donnees DIR] [--web DIR] [--tirer-ms N] [--battement-ms N]
// [--tuer-apres-ms N] [--tirer-vers FILE] [--acquitter oui|non]. With
// --tirer-vers it pulls the queue once right after the start and writes the
// pull result to FILE before saying its port. Every pull is acknowledged,
// as the principal does once its inbox holds the batch, unless
// --acquitter non. Prints KALVOR_LAN_PORT=<port> once listening, then
// serves until killed. With a heartbeat it ends when its reader goes away
// (the write to the closed pipe raises SIGPIPE); with a kill delay it sends
// itself SIGKILL, for the crash test.
#include "http/statique.h"
#include "lan/service_lan.h"
#include "platform/signaux.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::optional<std::string> lireFichier(const std::filesystem::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(flux),
                     std::istreambuf_iterator<char>());
}

// A pull, acknowledged as the principal's page does after storing it.
std::string tirer(kalvor::lan::ServiceLan &service, bool acquitter) {
  std::string texte = service.tirerMutations();
  if (acquitter) {
    const auto tirage = nlohmann::json::parse(texte);
    std::vector<std::uint64_t> numeros;
    for (const auto &m : tirage["mutations"]) {
      numeros.push_back(m.value("seq", std::uint64_t{0}));
    }
    (void)service.acquitterMutations(numeros, !tirage["comptes_maj"].is_null(),
                                     !tirage["invitations_maj"].is_null());
  }
  return texte;
}

} // namespace

int main(int argc, char **argv) {
  std::uint16_t port = 0;
  std::string snapshot = "{}";
  std::optional<std::filesystem::path> donnees;
  std::filesystem::path web = "../dist";
  int tirerMs = 0;
  int battementMs = 0;
  int tuerApresMs = 0;
  std::optional<std::filesystem::path> tirerVers;
  bool acquitter = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string valeur = argv[i + 1];
    if (option == "--port") {
      port = static_cast<std::uint16_t>(std::stoi(valeur));
    } else if (option == "--snapshot") {
      snapshot = lireFichier(valeur).value_or("{}");
    } else if (option == "--donnees") {
      donnees = valeur;
    } else if (option == "--web") {
      web = valeur;
    } else if (option == "--tirer-ms") {
      tirerMs = std::stoi(valeur);
    } else if (option == "--battement-ms") {
      battementMs = std::stoi(valeur);
    } else if (option == "--acquitter") {
      acquitter = valeur != "non";
    } else if (option == "--tirer-vers") {
      tirerVers = valeur;
    } else if (option == "--tuer-apres-ms") {
      tuerApresMs = std::stoi(valeur);
    } else {
      std::cerr << "Option inconnue : " << option << '\n';
      return 2;
    }
  }
  // The limits the host sets for itself at start.
  kalvor::plateforme::ignorerSigxfsz();
  (void)kalvor::plateforme::releverLimiteFichiersOuverts();
  kalvor::lan::OptionsServiceLan options;
  options.dossierDonnees = donnees;
  // The host serves its page from memory; so does this stand-in.
  const std::optional<std::string> page = lireFichier(web / "index.html");
  options.lecteurFichiers = [page, web](std::string_view chemin) {
    return chemin == "/index.html" ? page
                                   : kalvor::http::lireSousRacine(web, chemin);
  };
  options.lecteurImmediat = [page](std::string_view chemin) {
    return chemin == "/index.html" ? page : std::nullopt;
  };
  kalvor::lan::ServiceLan service(std::move(options));
  auto statut = service.demarrer(port, snapshot);
  if (!statut.ok()) {
    std::cerr << statut.erreur() << '\n';
    return 1;
  }
  if (tirerVers) {
    std::ofstream(*tirerVers, std::ios::binary) << tirer(service, acquitter);
  }
  const auto etat = nlohmann::json::parse(statut.valeur());
  std::cout << "KALVOR_LAN_PORT=" << etat["port"].get<int>() << std::endl;
  if (tuerApresMs > 0) {
    std::thread([tuerApresMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(tuerApresMs));
#ifdef _WIN32
      // No SIGKILL there: the same abrupt end, nothing flushed or closed.
      std::_Exit(137);
#else
      std::raise(SIGKILL);
#endif
    }).detach();
  }
  if (battementMs > 0) {
    std::thread([battementMs] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(battementMs));
        std::cout << '.' << std::flush;
      }
    }).detach();
  }
  for (;;) {
    if (tirerMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(tirerMs));
      (void)tirer(service, acquitter);
    } else {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
}
