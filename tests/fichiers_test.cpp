/*
 * Checks how names are cleaned, how base64 is decoded, and how the file service saves documents
 * and hands files, folders and links to an outside opener. The fixture gives each test its own
 * folder and builds services whose documents live under it. For openings, a spy program takes the
 * place of the real opener and writes its arguments to argv.txt, which the test then waits for and
 * compares. A refused request is recognised by its exact error text and by argv.txt not existing.
 * The default opener name stands for a program that cannot be started.
 */
#include "files/base64.h"
#include "files/noms_fichiers.h"
#include "files/service_fichiers.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kalvor::fichiers {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on Windows too, where text mode would turn CRLF into LF.
// A file that cannot be opened gives an empty string, not an error.
std::string lire(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A fresh folder per test, removed afterwards.
class DossierEssai : public ::testing::Test {
protected:
  void SetUp() override {
    // The random suffix keeps two runs of the same test, side by side, out of each other's folder.
    base_ =
        fs::temp_directory_path() /
        ("kalvor-fichiers-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(std::random_device{}()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }

  void TearDown() override {
#ifdef _WIN32
    ::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", nullptr);
#endif
    fs::remove_all(base_);
  }

  // An opener that writes each argument it receives on its own line.
  std::string ouvreurEspion() {
#ifdef _WIN32
    // The Windows test child copied beside this program: it writes what it
    // received into the file KALVOR_ARGV_SORTIE names.
    ::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE",
                              (base_ / "argv.txt").wstring().c_str());
    std::wstring ici(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the length written, so the resize drops the unused zeros; left
    // in, they would spoil the path built from it.
    ici.resize(::GetModuleFileNameW(nullptr, ici.data(),
                                    static_cast<DWORD>(ici.size())));
    const auto enfant =
        (fs::path(ici).parent_path() / "afficher_argv.exe").u8string();
    return std::string(enfant.begin(), enfant.end());
#else
    // The script writes to argv.txt.tmp and renames it at the end. attendreArgv only waits for
    // argv.txt to exist, so without the rename it could read a half-written list.
    const fs::path script = base_ / "ouvreur.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \""
                          << (base_ / "argv.txt").string() << ".tmp\"\nmv \""
                          << (base_ / "argv.txt").string() << ".tmp\" \""
                          << (base_ / "argv.txt").string() << "\"\n";
    // The script is started as a program, so it needs the execute bit, which a newly written file
    // lacks.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
#endif
  }

  // The arguments the opener received, once it has written them.
  std::vector<std::string> attendreArgv() {
    const fs::path fichier = base_ / "argv.txt";
    // The opener runs on its own, so its file may come after the call has returned. The wait ends
    // after 500 turns of 10 ms, about 5 seconds; the text read is then empty, and on POSIX
    // std::stoi throws, which fails the test.
    for (int i = 0; i < 500 && !fs::exists(fichier); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream lignes(lire(fichier));
    std::vector<std::string> recus;
#ifdef _WIN32
    // "crt:<hex of the UTF-8 bytes>", one per argument as the C runtime
    // parsed the command line.
    for (std::string ligne; std::getline(lignes, ligne);) {
      if (ligne.starts_with("crt:")) {
        std::string octets;
        // Starts after the four characters of "crt:" and takes two digits at a time: "crt:4142"
        // gives 0x41 then 0x42, so "AB". A lone last digit is ignored.
        for (std::size_t i = 4; i + 1 < ligne.size(); i += 2) {
          octets.push_back(
              static_cast<char>(std::stoi(ligne.substr(i, 2), nullptr, 16)));
        }
        recus.push_back(octets);
      }
    }
#else
    // The count, then each argument.
    std::string ligne;
    std::getline(lignes, ligne);
    // The count comes from the shell's "$#", so an argument split in two by mistake shows up as 2
    // and no longer equals the expected list. An argument holding a line break would be cut here.
    for (int n = std::stoi(ligne); n > 0 && std::getline(lignes, ligne); --n) {
      recus.push_back(ligne);
    }
#endif
    return recus;
  }

  // The base folder is given as a function that captures the fixture, so the service must not
  // outlive the test. Nothing creates "Documents" here, which lets tests check whether a call made
  // it.
  ServiceFichiers service(std::string ouvreur = "kalvor-ouvreur-absent") {
    ConfigurationFichiers c;
    c.dossierBase = [this] { return base_ / "Documents"; };
    c.ouvreur = std::move(ouvreur);
    c.prefixesLiens = {"https://wa.me/", "https://www.kalvor.cg/"};
    return ServiceFichiers(std::move(c));
  }

  fs::path base_;
};

TEST(NettoyerNomFichier, Regles) {
  struct Cas {
    std::string entree;
    std::string attendu;
  };
  // An accented letter or an emoji becomes one underscore whatever its byte count, while each
  // invalid byte gets its own. Dots and spaces are trimmed at both ends. A ".." anywhere gives up
  // the whole name, so "a..b" yields the default and not a repaired name.
  for (const auto &c : std::vector<Cas>{
           {"Fiche joueur é.pdf", "Fiche joueur _.pdf"},
           {"..", "defaut"},
           {"", "defaut"},
           {"...", "defaut"},
           {". . .", "defaut"},
           {" . ", "defaut"},
           {". rapport .", "rapport"},
           {"  .rapport.csv.  ", "rapport.csv"},
           {"a..b", "defaut"},
           {"../../etc/passwd", "defaut"},
           {"dossier/fichier:1", "dossier_fichier_1"},
           {"Équipe 😀", "_quipe _"},
           {"\xff\xfe.txt", "__.txt"},
       }) {
    EXPECT_EQ(nettoyerNomFichier(c.entree, "defaut"), c.attendu) << c.entree;
  }
}

TEST(DecoderBase64, Regles) {
  struct Cas {
    std::string entree;
    bool ok;
    std::string attendu;
  };
  // Blanks are skipped, padding may be missing, and whatever follows the first "=" is ignored.
  // "S0E" holds 18 bits: the first 16 are "KA" and the last two are dropped. The URL alphabet,
  // with "-" and "_", is refused.
  for (const auto &c : std::vector<Cas>{
           {"S0FMVk9S", true, "KALVOR"},
           {"S0FM\r\nVk9S\t \f", true, "KALVOR"},
           {"S0E=", true, "KA"},
           {"S0E=!!!ignoré", true, "KA"},
           {"S0E", true, "KA"},
           {"", true, ""},
           {"S0-_", false, ""},
           {"S0FM*", false, ""},
       }) {
    auto r = decoderBase64(c.entree);
    ASSERT_EQ(r.ok(), c.ok) << c.entree;
    if (c.ok) {
      EXPECT_EQ(r.valeur(), c.attendu) << c.entree;
    } else {
      EXPECT_EQ(r.erreur(), "Caractère base64 invalide");
    }
  }
}

TEST_F(DossierEssai, EnregistreRemplaceEtNettoieLesNoms) {
  auto s = service();
  // The two bodies decode to "PDF-1" and "PDF-2". Saving twice under one name must give the same
  // path with the second content, not a numbered copy.
  auto premier =
      s.enregistrer("KALVOR Quorvane", "Fiche joueur é.pdf", "UERGLTE=", false);
  ASSERT_TRUE(premier.ok()) << premier.erreur();
  EXPECT_EQ(premier.valeur(),
            (base_ / "Documents" / "KALVOR Quorvane" / "Fiche joueur _.pdf")
                .string());
  EXPECT_EQ(lire(premier.valeur()), "PDF-1");
  auto second =
      s.enregistrer("KALVOR Quorvane", "Fiche joueur é.pdf", "UERGLTI=", false);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.valeur(), premier.valeur());
  EXPECT_EQ(lire(second.valeur()), "PDF-2");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(
                fs::directory_iterator(base_ / "Documents" / "KALVOR Quorvane"),
                fs::directory_iterator()),
            1);

  // Folder and file names each have their own default, and an empty body is still a valid save.
  auto defauts = s.enregistrer("...", "..", "", false);
  ASSERT_TRUE(defauts.ok());
  EXPECT_EQ(defauts.valeur(),
            (base_ / "Documents" / "KALVOR" / "document-kalvor.pdf").string());
}

TEST_F(DossierEssai, LignesDe76CaracteresEtGrosFichier) {
  // 52,428,800 bytes leave a remainder of 2 when divided by 3, so the text ends with a padded
  // group.
  std::string octets(50u * 1024u * 1024u, '\0');
  for (std::size_t i = 0; i < octets.size(); ++i) {
    // The values run 0, 131, 11 and so on, repeating every 251 bytes. As 251 is odd, a block moved
    // or doubled at a power-of-two boundary would change the content.
    octets[i] = static_cast<char>(i * 131 % 251);
  }
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string texte;
  for (std::size_t i = 0; i < octets.size(); i += 3) {
    std::uint32_t bloc = static_cast<unsigned char>(octets[i]) << 16;
    std::size_t n = std::min<std::size_t>(3, octets.size() - i);
    if (n > 1)
      bloc |= static_cast<unsigned char>(octets[i + 1]) << 8;
    if (n > 2)
      bloc |= static_cast<unsigned char>(octets[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 symbols and "=" takes the rest. With n = 2, k = 0, 1 and 2 read the
      // bits at shifts 18, 12 and 6, and k = 3 writes the padding.
      texte += k <= n ? ALPHABET[(bloc >> (18 - 6 * k)) & 63] : '=';
    }
    // 19 groups of 4 symbols make the 76 characters.
    if ((i / 3 + 1) % 19 == 0) {
      texte += "\r\n"; // 76 characters per line
    }
  }
  auto r = service().enregistrer("KALVOR", "gros.bin", texte, false);
  ASSERT_TRUE(r.ok()) << r.erreur();
  EXPECT_EQ(fs::file_size(r.valeur()), octets.size());
  // EXPECT_EQ would print both 50 MiB strings on failure.
  EXPECT_TRUE(lire(r.valeur()) == octets);
}

TEST_F(DossierEssai, Base64InvalideNEcritRien) {
  // The first four characters are valid and decode to "ABC"; the fault comes later. No folder may
  // exist afterwards, so the whole text has to be decoded before the disk is touched.
  auto r = service().enregistrer("KALVOR", "x.pdf", "QUJD-_", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erreur(), "Caractère base64 invalide");
  EXPECT_FALSE(fs::exists(base_ / "Documents"));
}

TEST_F(DossierEssai, DossierImpossible) {
  // A plain file takes the place of the documents folder, so the folder cannot be created.
  std::ofstream(base_ / "Documents") << "un fichier, pas un dossier";
  auto r = service().enregistrer("KALVOR", "x.pdf", "QUJD", false);
  ASSERT_FALSE(r.ok());
#ifdef _WIN32
  EXPECT_EQ(r.erreur().rfind("Création dossier impossible : ", 0), 0u)
      << r.erreur();
#else
  EXPECT_EQ(r.erreur(),
            "Création dossier impossible : un élément du chemin n'est pas "
            "un dossier");
#endif
}

#ifndef _WIN32
// A write the disk refuses halfway (here a file size limit, as a full disk
// would) reports a French reason and leaves the earlier file whole, with no
// temporary file beside it. The limit is set in a child process only.
TEST_F(DossierEssai, EcritureRefuseeGardeLAncienFichier) {
  auto s = service();
  auto ancien = s.enregistrer("KALVOR", "sauvegarde.json", "QUJD", false);
  ASSERT_TRUE(ancien.ok()) << ancien.erreur();
  const std::string gros(64u * 1024u, 'Q'); // 48 KiB once decoded
  int tube[2];
  // The child has its own copy of memory, so its result can only reach the parent's checks through
  // this pipe.
  ASSERT_EQ(::pipe(tube), 0);
  const pid_t enfant = ::fork();
  ASSERT_GE(enfant, 0);
  // The child leaves through _exit, so it never runs TearDown, which would delete the folder the
  // parent is about to inspect.
  if (enfant == 0) {
    ::close(tube[0]);
    // By default this signal kills a process that writes past its limit. Once ignored, the write
    // fails with an error the service can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes is well under the 48 KiB to be written, so the write fails after it has begun.
    const rlimit limite{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limite);
    auto r = s.enregistrer("KALVOR", "sauvegarde.json", gros, false);
    const std::string texte = r.ok() ? "ok" : r.erreur();
    (void)!::write(tube[1], texte.data(), texte.size());
    ::_exit(0);
  }
  ::close(tube[1]);
  std::string recu;
  char tampon[256];
  // read returns 0 only when every write end is closed, which is why the parent closes its own
  // copy first; otherwise this loop would never end.
  for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;) {
    recu.append(tampon, static_cast<std::size_t>(n));
  }
  ::close(tube[0]);
  int etat = 0;
  ::waitpid(enfant, &etat, 0);
  EXPECT_EQ(recu, "Écriture fichier impossible : fichier trop volumineux pour "
                  "ce disque");
  EXPECT_EQ(lire(ancien.valeur()), "ABC");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(base_ / "Documents" / "KALVOR"),
                    fs::directory_iterator()),
      1);
}
#endif

TEST_F(DossierEssai, LienAvecMetacaracteresArriveIntactALOuvreur) {
  // Through a shell, this link would be cut at ";", "|" and "&" and the touch would run. It must
  // arrive as one unchanged argument, and the file it names must not appear.
  const std::string lien =
      "https://wa.me/242060000000?text=a;b|c&d$(touch /tmp/kalvor-pwn)`id`'\"";
  auto r = service(ouvreurEspion()).ouvrirUrl(lien);
  ASSERT_TRUE(r.ok()) << r.erreur();
  EXPECT_EQ(attendreArgv(), std::vector<std::string>{lien});
  EXPECT_FALSE(fs::exists("/tmp/kalvor-pwn"));
}

TEST_F(DossierEssai, OuvrirApresPasseLeChemin) {
  // The last argument asks for the saved file to be opened. The space and ";" would split the path
  // if it went through a shell.
  auto r =
      service(ouvreurEspion()).enregistrer("KALVOR", "a b;c.pdf", "QUJD", true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(attendreArgv(), std::vector<std::string>{r.valeur()});
}

TEST_F(DossierEssai, LiensRefusesEtOuvreurAbsent) {
  auto s = service(ouvreurEspion());
  for (const char *lien :
       {"http://wa.me/1", "https://kalvor.cg/", "https://www.kalvor.cg.evil/",
        "HTTPS://wa.me/1", "javascript:alert(1)", " https://wa.me/1", ""}) {
    auto r = s.ouvrirUrl(lien);
    ASSERT_FALSE(r.ok()) << lien;
    EXPECT_EQ(r.erreur(), TEXTE_LIEN_REFUSE);
  }
  // This link is allowed, so the failure comes from the opener and must carry a different message
  // from a refusal.
  auto absent = service().ouvrirUrl("https://www.kalvor.cg/aide");
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.erreur().rfind("Ouverture externe impossible : ", 0), 0u);
  EXPECT_FALSE(fs::exists(base_ / "argv.txt"));
}

TEST_F(DossierEssai, OuvreUnFichierEnregistreEtDitQuandRienNeLOuvre) {
  auto enregistre = service().enregistrer("KALVOR", "liste.pdf", "QUJD", false);
  ASSERT_TRUE(enregistre.ok()) << enregistre.erreur();
  const std::string chemin = enregistre.valeur();
  // A different service instance opens the file, so the right to open it cannot rest on what one
  // instance remembers saving.
  auto ouvert = service(ouvreurEspion()).ouvrirFichier(chemin);
  ASSERT_TRUE(ouvert.ok()) << ouvert.erreur();
  EXPECT_EQ(attendreArgv(), std::vector<std::string>{chemin});
  // An opener that cannot run: said in French, the raw reason left out.
  auto absent = service().ouvrirFichier(chemin);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.erreur(), TEXTE_LECTEUR_ABSENT);
}

TEST_F(DossierEssai, NOuvreQueCeQuiEstSousLesDocuments) {
  fs::create_directories(base_ / "Documents" / "KALVOR");
  std::ofstream(base_ / "dehors.pdf") << "x";
  const auto s = service(ouvreurEspion());
  // The second path starts inside the documents folder but its two ".." lead back to dehors.pdf,
  // so comparing raw text would let it through. A missing file, a folder and an empty path get the
  // same refusal.
  for (const fs::path &chemin :
       {base_ / "dehors.pdf",
        base_ / "Documents" / "KALVOR" / ".." / ".." / "dehors.pdf",
        base_ / "Documents" / "KALVOR" / "absent.pdf",
        base_ / "Documents" / "KALVOR", fs::path{}}) {
    auto r = s.ouvrirFichier(chemin.string());
    ASSERT_FALSE(r.ok()) << chemin;
    EXPECT_EQ(r.erreur(), TEXTE_FICHIER_HORS_DOCUMENTS);
  }
  EXPECT_FALSE(fs::exists(base_ / "argv.txt"));
}

TEST_F(DossierEssai, OuvreLeDossierDUnFichierEnregistre) {
  auto enregistre = service().enregistrer("KALVOR", "liste.pdf", "QUJD", false);
  ASSERT_TRUE(enregistre.ok()) << enregistre.erreur();
  // The opener receives the resolved folder, so the expected path is resolved too; a temporary
  // folder reached through a link would otherwise differ.
  const fs::path dossier =
      fs::weakly_canonical(fs::path(enregistre.valeur()).parent_path());
  auto ouvert = service(ouvreurEspion()).ouvrirDossier(enregistre.valeur());
  ASSERT_TRUE(ouvert.ok()) << ouvert.erreur();
  EXPECT_EQ(attendreArgv(), std::vector<std::string>{dossier.string()});
  auto absent = service().ouvrirDossier(enregistre.valeur());
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.erreur(), TEXTE_EXPLORATEUR_ABSENT);
}

TEST_F(DossierEssai, NOuvreQueLesDossiersSousLesDocuments) {
  const fs::path documents = base_ / "Documents";
  fs::create_directories(documents / "KALVOR");
  fs::create_directories(base_ / "ailleurs");
  std::ofstream(base_ / "dehors.pdf") << "x";
  std::error_code erreur;
  // A link inside the documents folder that leads out of it.
  fs::create_directory_symlink(base_ / "ailleurs", documents / "raccourci",
                               erreur);
  // "KALVOR/../.." resolves to the base folder itself, one level above the documents.
  std::vector<fs::path> refuses = {base_,
                                   base_ / "ailleurs",
                                   base_ / "dehors.pdf",
                                   documents / "KALVOR" / ".." / "..",
                                   documents / "KALVOR" / ".." / ".." /
                                       "dehors.pdf",
                                   documents / "KALVOR" / "absent",
                                   fs::path{}};
  // Creating a link may be refused, as on Windows without the privilege. The error code then drops
  // this one case instead of failing the test.
  if (!erreur) {
    refuses.push_back(documents / "raccourci");
  }
  const auto s = service(ouvreurEspion());
  for (const fs::path &chemin : refuses) {
    auto r = s.ouvrirDossier(chemin.string());
    ASSERT_FALSE(r.ok()) << chemin;
    EXPECT_EQ(r.erreur(), TEXTE_DOSSIER_HORS_DOCUMENTS);
  }
  EXPECT_FALSE(fs::exists(base_ / "argv.txt"));
}

} // namespace
} // namespace kalvor::fichiers
