// Figures for the benchmark script: SHA-256 throughput of a file and the
// time to decompress every carried file. Prints, never judges.
#include "main/fichiers_embarques.h"
#include "update/sha256.h"

#include <algorithm>
#include <chrono>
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
  // The whole file is loaded before the clock starts, so the printed duration covers hashing and
  // not disk access.
  std::string contenu((std::istreambuf_iterator<char>(flux)),
                      std::istreambuf_iterator<char>());
  // A file that cannot be opened sets the fail bit without the end-of-file bit, and ends here with
  // code 1.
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
    // Uses the uncached path so that every round repeats the full work; fichier would decompress
    // only once.
    auto total = kalvor::embarques::decompresserToutSansCache();
    durees.push_back(secondesDepuis(debut) * 1000.0);
    if (!total) {
      std::cerr << "Flux Brotli endommagé.\n";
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

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // "sha256" without a file name falls through to the usage message and code 2, distinct from the
  // 1 of a failed measurement.
  if (mode == "sha256" && argc > 2) {
    return mesurerSha256(argv[2]);
  }
  if (mode == "decompression") {
    return mesurerDecompression();
  }
  std::cerr << "usage : kalvor_mesures sha256 <fichier> | decompression\n";
  return 2;
}
