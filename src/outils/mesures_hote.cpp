// Figures for the benchmark script: SHA-256 throughput of a file, the
// time to decompress every carried file, and an update download-verify
// with this process's peak memory. Prints, never judges.
#include "main/fichiers_embarques.h"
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
  std::cerr << "usage : kalvor_mesures sha256 <fichier> | decompression | "
               "telechargement <url> <sha256> <autorite.pem> <dossier>\n";
  return 2;
}
