/*
 * Follows a command from its name and JSON arguments to its reply. TableCommandes checks the name,
 * the arguments' presence and their types before the handler runs; Repartiteur runs a task command
 * on a pool and hands the reply to the function that posts to the UI thread. PoolTravail supplies
 * the threads, and a pool of one plays the UI thread. The last test checks how a pool grows.
 */
#include "commun/table_commandes.h"
#include "files/service_fichiers.h"
#include "main/repartiteur.h"

#include <condition_variable>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>

namespace kalvor {
namespace {

namespace fs = std::filesystem;

TEST(TableCommandes, VerifieNomsClesEtTypes) {
  // Only a name at this point: the test does not create the folder, so finding it at the end would
  // mean that a refused command had written.
  const fs::path base =
      fs::temp_directory_path() /
      ("kalvor-table-" + std::to_string(std::random_device{}()));
  fichiers::ConfigurationFichiers c;
  c.dossierBase = [base] { return base; };
  const fichiers::ServiceFichiers service(std::move(c));
  TableCommandes table;
  service.enregistrerCommandes(table);
  table.enregistrer("port_essai", {{{"port", TypeArgument::EntierNonSigne16}},
                                   FilExecution::Ui,
                                   [](const nlohmann::json &a) {
                                     return ReponseCommande::succes(a["port"]);
                                   }});

  struct Cas {
    std::string nom;
    nlohmann::json arguments;
    std::string erreur; // empty: accepted
  };
  const nlohmann::json sansOuvrir = {
      {"dossierApp", "KALVOR"}, {"nomFichier", "a.pdf"}, {"contenuBase64", ""}};
  // The port must be a JSON integer from 0 to 65535: the string "47820" is not converted, 65536 is
  // one too many, and 0 is accepted.
  for (const auto &cas : std::vector<Cas>{
           {"enregistrer_fichier_local", sansOuvrir,
            "Argument manquant : ouvrirApres."},
           {"enregistrer_fichier_local",
            {{"dossierApp", "KALVOR"},
             {"nomFichier", "a.pdf"},
             {"contenuBase64", ""},
             {"ouvrirApres", "non"}},
            "Argument de type invalide : ouvrirApres."},
           {"port_essai",
            {{"port", "47820"}},
            "Argument de type invalide : port."},
           {"port_essai",
            {{"port", 65536}},
            "Argument de type invalide : port."},
           {"port_essai", {{"port", -1}}, "Argument de type invalide : port."},
           {"port_essai", nlohmann::json::array(),
            "Arguments invalides : un objet JSON est attendu."},
           {"port_essai", {{"port", 0}}, ""},
           {"inconnue", nlohmann::json::object(),
            "Commande inconnue : inconnue."},
       }) {
    auto r = table.executer(cas.nom, cas.arguments);
    // An empty expected text stands for success, so both sides must agree.
    EXPECT_EQ(r.ok(), cas.erreur.empty()) << cas.nom << cas.arguments;
    if (!cas.erreur.empty()) {
      EXPECT_EQ(r.erreur(), cas.erreur);
    }
  }
  // The refused save wrote nothing, not even its folder.
  EXPECT_FALSE(fs::exists(base));
}

TEST(Repartiteur, TachesSurLePoolEtReponsesParLeFilUi) {
  TableCommandes table;
  std::promise<std::thread::id> filTache;
  table.enregistrer(
      "tache",
      {{}, FilExecution::Tache, [&](const nlohmann::json &) -> ReponseCommande {
         // Set before the throw, so the test learns the thread even though the handler fails. The
         // exception's text must then come back in the error reply.
         filTache.set_value(std::this_thread::get_id());
         throw std::runtime_error("panne du réseau");
       }});
  PoolTravail filUi(1);
  PoolTravail taches(2);
  std::promise<std::thread::id> idUi;
  // A pool of one runs all its work on the same thread, so the identifier read here is the one the
  // reply must show.
  filUi.soumettre([&] { idUi.set_value(std::this_thread::get_id()); });
  const auto fil = idUi.get_future().get();
  Repartiteur repartiteur(
      table, [&](std::function<void()> f) { filUi.soumettre(std::move(f)); },
      taches);
  std::promise<std::pair<std::string, std::thread::id>> reponse;
  repartiteur.appeler(
      "tache", nlohmann::json::object(), [&](ReponseCommande r) {
        reponse.set_value({r.erreur(), std::this_thread::get_id()});
      });
  auto [erreur, filReponse] = reponse.get_future().get();
  EXPECT_EQ(erreur, "Tâche interrompue : panne du réseau");
  EXPECT_EQ(filReponse, fil);
  EXPECT_NE(filTache.get_future().get(), fil);
}

// A pool starts no thread before it is asked, then one per piece of work
// that finds no idle worker, up to its size; work past that waits its turn.
TEST(PoolTravail, DemarreSesFilsALaDemandeJusquASaTaille) {
  constexpr std::size_t TAILLE = 3;
  PoolTravail pool(TAILLE);
  EXPECT_EQ(pool.filsDemarres(), 0u);
  std::mutex mutex;
  std::condition_variable condition;
  std::size_t dedans = 0;
  std::size_t ensemble = 0;
  std::promise<void> finies;
  std::size_t restantes = 2 * TAILLE;
  // Six pieces for three threads: three have to wait for a free worker.
  for (std::size_t i = 0; i < 2 * TAILLE; ++i) {
    pool.soumettre([&] {
      std::unique_lock verrou(mutex);
      ++dedans;
      condition.notify_all();
      // The first TAILLE pieces meet: they need TAILLE threads at once.
      if (condition.wait_for(verrou, std::chrono::seconds(10),
                             [&] { return dedans >= TAILLE; })) {
        ++ensemble;
      }
      // Counted down under the mutex, so exactly one piece sees 0; a second set_value would throw.
      if (--restantes == 0) {
        finies.set_value();
      }
    });
  }
  ASSERT_EQ(finies.get_future().wait_for(std::chrono::seconds(30)),
            std::future_status::ready);
  // Read without the mutex: the last piece fulfils the promise after all the increments, and the
  // wait above has seen it.
  EXPECT_EQ(ensemble, 2 * TAILLE);
  EXPECT_EQ(pool.filsDemarres(), TAILLE);
}

} // namespace
} // namespace kalvor
