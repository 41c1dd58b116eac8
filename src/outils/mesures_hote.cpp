// Figures for the benchmark script: SHA-256 throughput of a file, the
// time to decompress every carried file, and an update download-verify
// with this process's peak memory. Prints, never judges.
#include "main/copie_club.h"
#include "main/fichiers_embarques.h"
#include "platform/fichier_durable.h"
#include "update/service_maj.h"
#include "update/sha256.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;

double secondesDepuis(Horloge::time_point debut) {
  return std::chrono::duration<double>(Horloge::now() - debut).count();
}

int mesurerSha256(const char *chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  std::string contenu((std::istreambuf_iterator<char>(flux)),
                      std::istreambuf_iterator<char>());
  if (!flux && !flux.eof()) {
    std::cerr << "Lecture impossible : " << chemin << "\n";
    return 1;
  }
  auto debut = Horloge::now();
  std::string empreinte = kalvor::maj::sha256Hex(contenu);
  double duree = secondesDepuis(debut);
  std::cout << empreinte << " " << duree << "\n";
  return 0;
}

int mesurerDecompression() {
  constexpr int TOURS = 15;
  std::vector<double> durees;
  std::size_t octets = 0;
  for (int i = 0; i < TOURS; ++i) {
    auto debut = Horloge::now();
    auto total = kalvor::embarques::decompresserToutSansCache();
    durees.push_back(secondesDepuis(debut) * 1000.0);
    if (!total) {
      std::cerr << "Flux compressé endommagé.\n";
      return 1;
    }
    octets = *total;
  }
  std::sort(durees.begin(), durees.end());
  std::cout << "fichiers=" << kalvor::embarques::chemins().size()
            << " octets=" << octets << " mediane_ms=" << durees[TOURS / 2]
            << " max_ms=" << durees.back() << "\n";
  return 0;
}

// Peak resident memory of this process, in KiB, from /proc.
long picMemoireKio() {
  std::ifstream statut("/proc/self/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("VmHWM:", 0) == 0) {
      return std::stol(ligne.substr(6));
    }
  }
  return -1;
}

// Downloads `url` through the update service as the host does (curl, then
// the streamed SHA-256), trusting only `autorite`; "true" stands for the
// opener so nothing is installed.
int mesurerTelechargement(const std::string &url, const std::string &empreinte,
                          const std::string &autorite,
                          const std::string &dossier) {
  const auto finHote = url.find('/', std::string("https://").size());
  kalvor::maj::ConfigurationMaj c;
  c.prefixesTelechargement = {url.substr(0, finHote + 1)};
  c.fichierAutorite = autorite;
  c.ouvreur = "true";
  c.dossierMaj = [dossier] { return std::filesystem::path(dossier); };
  const kalvor::maj::ServiceMaj service(std::move(c));
  auto debut = Horloge::now();
  auto r = service.telechargerEtLancer(url, "paquet", empreinte);
  double duree = secondesDepuis(debut);
  if (!r.ok()) {
    std::cerr << r.erreur() << "\n";
    return 1;
  }
  std::cout << "duree_s=" << duree << " pic_hote_kio=" << picMemoireKio()
            << "\n";
  return 0;
}

} // namespace

// The host's copy of the club against a plain write of the same bytes in
// the same folder, both medians of several rounds. The plain write is also
// given flushed to disk (fsync), the least any durable write costs.
int mesurerCopieClub(const char *chemin, const char *dossier) {
  constexpr int TOURS = 7;
  std::ifstream flux(chemin, std::ios::binary);
  const std::string texte((std::istreambuf_iterator<char>(flux)),
                          std::istreambuf_iterator<char>());
  if (texte.empty()) {
    std::cerr << "Lecture impossible : " << chemin << "\n";
    return 1;
  }
  const std::filesystem::path racine(dossier);
  std::filesystem::create_directories(racine / "simple");
  kalvor::CopieClub copie(racine / "copie");
  std::vector<double> copies;
  std::vector<double> simples;
  std::vector<double> simplesVidees;
  for (int i = 0; i < TOURS; ++i) {
    auto debut = Horloge::now();
    if (auto r = copie.ecrire(texte); !r.ok()) {
      std::cerr << r.erreur() << "\n";
      return 1;
    }
    copies.push_back(secondesDepuis(debut));
    debut = Horloge::now();
    {
      std::ofstream sortie(racine / "simple" / "copie.json",
                           std::ios::binary | std::ios::trunc);
      sortie.write(texte.data(), static_cast<std::streamsize>(texte.size()));
    }
    simples.push_back(secondesDepuis(debut));
    debut = Horloge::now();
    if (auto r = kalvor::plateforme::ajouterFichierDurable(
            racine / "simple" / ("videe-" + std::to_string(i) + ".json"),
            texte);
        !r.ok()) {
      std::cerr << r.erreur() << "\n";
      return 1;
    }
    simplesVidees.push_back(secondesDepuis(debut));
  }
  const auto mediane = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::cout << texte.size() << " " << mediane(copies) << " " << mediane(simples)
            << " " << mediane(simplesVidees) << "\n";
  return 0;
}

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sha256" && argc > 2) {
    return mesurerSha256(argv[2]);
  }
  if (mode == "decompression") {
    return mesurerDecompression();
  }
  if (mode == "telechargement" && argc > 5) {
    return mesurerTelechargement(argv[2], argv[3], argv[4], argv[5]);
  }
  if (mode == "copie-club" && argc > 3) {
    return mesurerCopieClub(argv[2], argv[3]);
  }
  std::cerr << "usage : kalvor_mesures sha256 <fichier> | decompression | "
               "telechargement <url> <sha256> <autorite.pem> <dossier> | "
               "copie-club <copie.json> <dossier>\n";
  return 2;
}
