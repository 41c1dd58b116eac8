// The real program under faults of its machine: few open files, a file
// size limit, a disk that fills, and kills in the middle of a storm of
// phone changes. Each test runs `kalvor --navigateur` as a child, drives it
// through its bridge as the page would and plays the phones on loopback.
#include "http_brut.h"
#include "lan_outils_test.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>

namespace kalvor::lan::test {
namespace {

namespace fs = std::filesystem;
constexpr const char *JETON_PONT = "jeton-pannes-0123456789";

// One run of the program, on its own data folder.
class Hote {
public:
  // `prefixe` runs before the program and execs it (prlimit).
  bool lancer(const fs::path &donnees, const std::string &prefixe = "") {
    portPont_ = portLibre();
    const std::string commande =
        "echo $$; exec env -u DISPLAY -u WAYLAND_DISPLAY KALVOR_JETON_IPC=" +
        std::string(JETON_PONT) + " XDG_DATA_HOME='" + donnees.string() + "' " +
        prefixe + " '" + KALVOR_BINAIRE + "' --navigateur --port " +
        std::to_string(portPont_);
    sortie_ = popen(commande.c_str(), "r");
    if (sortie_ == nullptr) {
      return false;
    }
    std::array<char, 512> ligne{};
    if (std::fgets(ligne.data(), ligne.size(), sortie_) == nullptr) {
      return false;
    }
    pid_ = static_cast<pid_t>(std::atol(ligne.data()));
    return std::fgets(ligne.data(), ligne.size(), sortie_) != nullptr &&
           std::string(ligne.data()).rfind("KALVOR_URL=", 0) == 0;
  }

  ~Hote() { tuer(); }

  // The command's answer ({"ok", "resultat"|"erreur"}), null without one.
  json commande(const std::string &nom,
                const json &arguments = json::object()) {
    const std::string corps =
        json{{"commande", nom}, {"arguments", arguments}}.dump();
    const std::string hote = "127.0.0.1:" + std::to_string(portPont_);
    const auto r = decouper(envoyerBrut(
        portPont_,
        "POST /__hote/commande HTTP/1.1\r\nHost: " + hote +
            "\r\nOrigin: http://" + hote + "\r\nAuthorization: Bearer " +
            JETON_PONT +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(corps.size()) + "\r\n\r\n" + corps));
    return r.code == 200 ? json::parse(r.corps, nullptr, false) : json();
  }

  // Starts the LAN server with the test snapshot; its port, 0 on failure.
  std::uint16_t demarrerLan() {
    const json r = commande(
        "demarrer_serveur_wifi",
        {{"port", portLibre()}, {"snapshotJson", snapshotDeBase().dump()}});
    if (!r.is_object() || !r.value("ok", false)) {
      return 0;
    }
    return json::parse(r["resultat"].get<std::string>())["port"];
  }

  // What the principal's page does each period: pull, then acknowledge the
  // numbers it took. The entries' ids in order (nothing when the pull
  // failed), and whether the acknowledgement was written to disk.
  struct Tirage {
    std::vector<std::string> ops;
    bool acquitteDurable = false;
  };
  Tirage tirerEtAcquitter() {
    const json r = commande("tirer_mutations_wifi");
    Tirage tirage;
    json numeros = json::array();
    if (r.is_object() && r.value("ok", false)) {
      const json lu = json::parse(r["resultat"].get<std::string>());
      for (const auto &m : lu["mutations"]) {
        tirage.ops.push_back(m["op_uuid"]);
        numeros.push_back(m["seq"]);
      }
    }
    if (numeros.empty()) {
      return tirage;
    }
    const json a = commande("acquitter_mutations_wifi", {{"numeros", numeros}});
    if (a.is_object() && a.value("ok", false)) {
      const json lu = json::parse(a["resultat"].get<std::string>());
      tirage.acquitteDurable = lu.value("durable", false);
    }
    return tirage;
  }

  [[nodiscard]] bool vivant() const {
    int statut = 0;
    return pid_ > 0 && ::waitpid(pid_, &statut, WNOHANG) == 0 &&
           ::kill(pid_, 0) == 0;
  }

  void tuer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      pid_ = 0;
    }
    if (sortie_ != nullptr) {
      pclose(sortie_);
      sortie_ = nullptr;
    }
  }

private:
  pid_t pid_ = 0;
  std::FILE *sortie_ = nullptr;
  std::uint16_t portPont_ = 0;
};

std::string connecterLan(std::uint16_t port, const std::string &identifiant) {
  // The phone's two steps: a challenge, then the sign-in that answers it.
  const auto r = connexion(port, json{{"identifiant", identifiant},
                                      {"pin_hash_hex", PIN_ALICE},
                                      {"mot_de_passe_hash_hex", MDP_ALICE}}
                                     .dump());
  return r.code == 200 ? r.enJson()["token"].get<std::string>() : "";
}

// The principal's page as the host sees it: its inbox keeps each change
// once (by op_uuid), and a change whose acknowledgement reached the disk
// must never be offered again, even after a crash.
struct Page {
  std::set<std::string> recues;
  std::set<std::string> acquitteesDurables;
  std::size_t reoffertes = 0;

  void prendre(const Hote::Tirage &tirage) {
    for (const auto &op : tirage.ops) {
      reoffertes += acquitteesDurables.contains(op) ? 1 : 0;
      recues.insert(op);
    }
    if (tirage.acquitteDurable) {
      acquitteesDurables.insert(tirage.ops.begin(), tirage.ops.end());
    }
  }
};

json mutation(const std::string &op, std::size_t taille = 200) {
  return json{{"op_uuid", op},
              {"type", "upsert"},
              {"table", "joueurs"},
              {"force", true},
              {"record", {{"id", op}, {"nom", std::string(taille, 'x')}}}};
}

fs::path dossierEtat(const fs::path &donnees) {
  return donnees / "KALVOR" / "com.kalvor.quorvane";
}

std::size_t temporaires(const fs::path &donnees) {
  std::size_t n = 0;
  std::error_code code;
  for (fs::directory_iterator it(dossierEtat(donnees), code), fin;
       !code && it != fin; it.increment(code)) {
    n += it->path().extension() == ".tmp" ? 1 : 0;
  }
  return n;
}

// Gives this process room for many client sockets; false when its own
// hard limit does not allow it.
bool releverMesFichiers(rlim_t voulu) {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 ||
      (limite.rlim_max != RLIM_INFINITY && limite.rlim_max < voulu)) {
    return false;
  }
  limite.rlim_cur = voulu;
  return ::setrlimit(RLIMIT_NOFILE, &limite) == 0;
}

// 2,000 idle connections against a host whose open-file limit is 1,024
// (soft and hard, so it cannot raise it): the host keeps its connections
// below the limit, and a normal request, on the LAN server and on the
// bridge, is still answered.
TEST(HotePannes, DeuxMilleConnexionsMuettesSousMilleVingtQuatreFichiers) {
  if (!releverMesFichiers(4096)) {
    GTEST_SKIP() << "this process may not open 2,000 sockets";
  }
  const auto dossier = dossierTemporaire();
  Hote hote;
  ASSERT_TRUE(hote.lancer(dossier, "prlimit --nofile=1024:1024"));
  const std::uint16_t port = hote.demarrerLan();
  ASSERT_NE(port, 0);
  std::vector<plateforme::Socket> muettes;
  for (int i = 0; i < 2000; ++i) {
    auto s = plateforme::connecterBoucleLocale(port);
    ASSERT_TRUE(s.ok()) << i << " : " << s.erreur();
    muettes.push_back(std::move(s).valeur());
  }
  const auto info = requete(port, "GET", "/api/wifi/info");
  EXPECT_EQ(info.code, 200) << info.brut;
  const std::string jeton = connecterLan(port, "alice");
  ASSERT_FALSE(jeton.empty());
  EXPECT_EQ(
      requete(port, "POST", "/api/wifi/mutate", mutation("m1").dump(), jeton)
          .code,
      200);
  const json etat = hote.commande("etat_serveur_wifi");
  ASSERT_TRUE(etat.is_object());
  EXPECT_TRUE(etat.value("ok", false)) << etat.dump();
  EXPECT_TRUE(hote.vivant());
  fs::remove_all(dossier);
}

// A storm of changes while the host may not write files past a few tens
// of kilobytes, the principal pulling all along: the host never dies of
// the limit, a change it could not record is refused 503 and never handed
// over, every change answered 200 is handed over exactly once, and no
// temporary file is left behind.
TEST(HotePannes, LimiteDeTailleDeFichierPendantUneTempete) {
  const auto dossier = dossierTemporaire();
  Hote hote;
  ASSERT_TRUE(hote.lancer(dossier, "prlimit --fsize=65536"));
  const std::uint16_t port = hote.demarrerLan();
  ASSERT_NE(port, 0);
  const std::string jeton = connecterLan(port, "alice");
  ASSERT_FALSE(jeton.empty());

  std::mutex verrou;
  std::set<std::string> acceptees;
  std::set<std::string> refusees;
  Page page;
  std::atomic<int> enCours{4};
  std::vector<std::thread> phones;
  for (int c = 0; c < 4; ++c) {
    phones.emplace_back([&, c] {
      for (int i = 0; i < 150; ++i) {
        const std::string op =
            "f" + std::to_string(c) + "-" + std::to_string(i);
        const auto r = requete(port, "POST", "/api/wifi/mutate",
                               mutation(op, 1500).dump(), jeton);
        std::lock_guard garde(verrou);
        (r.code == 200 ? acceptees : refusees).insert(op);
        if (r.code != 200) {
          EXPECT_EQ(r.code, 503) << r.brut;
        }
      }
      --enCours;
    });
  }
  // The principal pulls while the phones send, as its cycle would.
  while (enCours.load() > 0) {
    const auto tirage = hote.tirerEtAcquitter();
    {
      std::lock_guard garde(verrou);
      page.prendre(tirage);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto &t : phones) {
    t.join();
  }
  for (int i = 0; i < 5; ++i) {
    page.prendre(hote.tirerEtAcquitter());
  }
  EXPECT_TRUE(hote.vivant());
  EXPECT_FALSE(refusees.empty()) << "the limit was never reached";
  EXPECT_FALSE(acceptees.empty());
  for (const auto &op : acceptees) {
    EXPECT_EQ(page.recues.count(op), 1U) << op;
  }
  EXPECT_EQ(page.reoffertes, 0U);
  for (const auto &op : refusees) {
    EXPECT_EQ(page.recues.count(op), 0U) << op;
  }
  EXPECT_EQ(temporaires(dossier), 0U);
  fs::remove_all(dossier);
}

// The data folder on a small disk of its own (a tmpfs mounted in this
// process's own mount namespace): rounds of a storm of changes while a
// filler takes the disk's last bytes, each ended by a SIGKILL of the host,
// which is started again on the same folder. Over all the rounds, every
// change answered 200 is handed to the principal once (none lost, none
// twice) and none answered otherwise ever is.
TEST(HotePannes, DisquePleinEtArretsBrutauxSansPerteNiDoublon) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs root to mount a small disk";
  }
  const auto disque = dossierTemporaire();
  ASSERT_EQ(::mount("tmpfs", disque.c_str(), "tmpfs", 0, "size=1m"), 0);
  const fs::path donnees = disque / "donnees";
  const fs::path remplissage = disque / "remplissage";

  constexpr int TOURS = 4;
  constexpr int PHONES = 4;
  std::set<std::string> acceptees;
  std::set<std::string> refusees;
  Page page;
  std::size_t disquePleinVu = 0;
  for (int tour = 0; tour < TOURS; ++tour) {
    fs::remove(remplissage);
    Hote hote;
    ASSERT_TRUE(hote.lancer(donnees));
    const std::uint16_t port = hote.demarrerLan();
    ASSERT_NE(port, 0);
    // What the previous round left in the queue comes first.
    page.prendre(hote.tirerEtAcquitter());
    const std::string jeton = connecterLan(port, "alice");
    ASSERT_FALSE(jeton.empty());

    std::mutex verrou;
    std::atomic<bool> fin{false};
    std::vector<std::thread> phones;
    for (int c = 0; c < PHONES; ++c) {
      phones.emplace_back([&, c] {
        for (int i = 0; !fin.load(); ++i) {
          const std::string op = "t" + std::to_string(tour) + "-" +
                                 std::to_string(c) + "-" + std::to_string(i);
          const auto r = requete(port, "POST", "/api/wifi/mutate",
                                 mutation(op, 600).dump(), jeton);
          std::lock_guard garde(verrou);
          if (r.code == 200) {
            acceptees.insert(op);
          } else if (r.code != 0) {
            refusees.insert(op); // answered, but not recorded
            disquePleinVu += r.code == 503 ? 1 : 0;
          }
        }
      });
    }
    // The filler takes the disk down to its last tens of kilobytes, then
    // grows until the disk is full, while the phones send and the
    // principal pulls; the kill comes between two pulls, some time after
    // the disk filled, as a crash of the host would.
    {
      std::ofstream plein(remplissage, std::ios::binary);
      struct statvfs libre {};
      ASSERT_EQ(::statvfs(disque.c_str(), &libre), 0);
      const auto octetsLibres =
          static_cast<std::size_t>(libre.f_bavail) * libre.f_frsize;
      const std::string gros(
          octetsLibres > 96 * 1024 ? octetsLibres - 96 * 1024 : 0, 'r');
      plein.write(gros.data(), static_cast<std::streamsize>(gros.size()));
      plein.flush();
      const std::string bloc(2048, 'r');
      int apresPlein = 0;
      for (int pas = 0; pas < 400 && apresPlein < 40; ++pas) {
        if (plein) {
          plein.write(bloc.data(), static_cast<std::streamsize>(bloc.size()));
          plein.flush();
        } else {
          ++apresPlein;
        }
        const auto tirage = hote.tirerEtAcquitter();
        {
          std::lock_guard garde(verrou);
          page.prendre(tirage);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    hote.tuer();
    fin = true;
    for (auto &t : phones) {
      t.join();
    }
  }
  fs::remove(remplissage);
  {
    Hote dernier;
    ASSERT_TRUE(dernier.lancer(donnees));
    ASSERT_NE(dernier.demarrerLan(), 0);
    page.prendre(dernier.tirerEtAcquitter());
    EXPECT_TRUE(dernier.tirerEtAcquitter().ops.empty());
  }
  std::cout << "acceptées : " << acceptees.size()
            << ", refusées (disque plein) : " << disquePleinVu << "\n";
  EXPECT_GT(disquePleinVu, 0U) << "the disk never filled";
  std::size_t perdues = 0;
  for (const auto &op : acceptees) {
    perdues += page.recues.contains(op) ? 0 : 1;
  }
  EXPECT_EQ(perdues, 0U);
  // Offered again after its acknowledgement reached the disk: the one way
  // the host itself could hand a change over twice.
  EXPECT_EQ(page.reoffertes, 0U);
  for (const auto &op : refusees) {
    EXPECT_EQ(page.recues.count(op), 0U) << op;
  }
  ::umount(disque.c_str());
  fs::remove_all(disque);
}

} // namespace
} // namespace kalvor::lan::test
