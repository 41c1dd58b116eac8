// Fetching the update manifest and downloading, checking and starting the
// installer, through the system's curl run from an argument vector. The
// address allow-lists and the programs are parameters: production passes
// the deployment's values, tests a loopback server.
#pragma once

#include "commun/resultat.h"
#include "commun/table_commandes.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::maj {

struct ConfigurationMaj {
  std::vector<std::string> prefixesManifeste;
  std::vector<std::string> prefixesTelechargement;
  std::string programmeCurl = "curl";
  // Certificate authority file trusted alone for the server; empty: the
  // system's trust store.
  std::string fichierAutorite;
  // curl's own limits: a stalled transfer ends there.
  int delaiManifesteS = 12;
  int delaiTelechargementS = 180;
  // Takes the verified package (an argument vector, never a shell). Empty:
  // the verified package is itself the program started (a Windows
  // installer).
  std::string ouvreur = "xdg-open";
  // Installs the verified package and is waited for: a program and its
  // leading arguments, the package's path appended (an argument vector,
  // never a shell). Empty: the package goes to `ouvreur`. When the program
  // cannot be started at all, the package goes to `ouvreur` too.
  std::vector<std::string> installeurPaquet;
  // Read at each call: the environment decides where downloads go.
  std::function<std::filesystem::path()> dossierMaj;
};

// The deployment's update server under both its names, https only. Nothing
// in the environment can widen these lists.
[[nodiscard]] ConfigurationMaj configurationProduction();

class ServiceMaj {
public:
  explicit ServiceMaj(ConfigurationMaj configuration)
      : configuration_(std::move(configuration)) {}

  // JSON text {body, error, status}; only a refused address is a failure.
  [[nodiscard]] Resultat<std::string>
  verifierManifeste(const std::string &url) const;

  // JSON text {message, ok, path, sha256}, or one of the refusal texts.
  [[nodiscard]] Resultat<std::string>
  telechargerEtLancer(const std::string &url, std::string_view nomFichier,
                      std::string_view sha256Attendu) const;

  // Bytes of the installer received so far by the running (or last)
  // download, for the page's progress block.
  [[nodiscard]] std::uint64_t octetsRecus() const { return recus_; }

  // Registers both commands as worker-pool tasks, "progression_maj_exe"
  // (the bytes received, read while the download command runs) and
  // "plateforme_maj" (the platform name the update server knows). The
  // service must outlive `table`.
  void enregistrerCommandes(TableCommandes &table) const;

private:
  // Runs `installeurPaquet` on the verified package and waits for it. An
  // empty error text: the installer could not be started at all.
  [[nodiscard]] Resultat<Rien>
  installerPaquet(const std::filesystem::path &paquet) const;

  ConfigurationMaj configuration_;
  mutable std::atomic<std::uint64_t> recus_{0};
};

// The package's file name: cleaned, this system's extension (".deb",
// ".exe") added unless present in any letter case.
[[nodiscard]] std::string nomInstalleur(std::string_view nomFichier);

} // namespace kalvor::maj
