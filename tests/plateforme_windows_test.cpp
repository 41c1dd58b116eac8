// The Windows platform layer, run under Wine: folders, random bytes, the
// durable write (accents, paths beyond 260 characters, a locked target),
// child processes and their argument quoting, opening through the shell,
// one instance per user, and large-stack threads.
#include "platform/aleatoire.h"
#include "platform/dossiers.h"
#include "platform/fichier_durable.h"
#include "platform/fil.h"
#include "platform/instance_unique.h"
#include "platform/ouverture.h"
#include "platform/processus.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace kalvor::plateforme;

namespace {

// Two lowercase digits per byte: "é" in UTF-8 becomes c3a9. The loop variable is unsigned, since a
// signed byte above 0x7f would give a negative index.
std::string hex(std::string_view octets) {
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string texte;
  for (unsigned char c : octets) {
    texte.push_back(CHIFFRES[c >> 4]);
    texte.push_back(CHIFFRES[c & 0x0f]);
  }
  return texte;
}

// Going through u8string makes the path read the bytes as UTF-8; from a plain string Windows would
// take them in the active code page.
fs::path cheminUtf8(std::string_view texte) {
  return fs::path(std::u8string(texte.begin(), texte.end()));
}

std::wstring etendu(const fs::path &chemin) {
  std::wstring texte = chemin.wstring();
  for (auto &c : texte) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return L"\\\\?\\" + texte;
}

// Reads through the extended form, so long paths work. A file that cannot be opened gives
// "<absent>", which makes a failed comparison readable.
std::string lireEtendu(const fs::path &chemin) {
  HANDLE h = ::CreateFileW(etendu(chemin).c_str(), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return "<absent>";
  }
  std::string texte;
  char tampon[4096];
  DWORD lus = 0;
  // At the end of a file ReadFile succeeds with zero bytes, so both conditions are needed to stop.
  while (::ReadFile(h, tampon, sizeof tampon, &lus, nullptr) && lus > 0) {
    texte.append(tampon, lus);
  }
  ::CloseHandle(h);
  return texte;
}

// Lists names without the two dot entries, in the order the system gives them. A folder that
// cannot be listed also gives an empty list.
std::vector<std::wstring> contenuDossier(const fs::path &dossier) {
  std::vector<std::wstring> noms;
  WIN32_FIND_DATAW trouve;
  HANDLE h = ::FindFirstFileW((etendu(dossier) + L"\\*").c_str(), &trouve);
  if (h == INVALID_HANDLE_VALUE) {
    return noms;
  }
  do {
    std::wstring nom = trouve.cFileName;
    if (nom != L"." && nom != L"..") {
      noms.push_back(nom);
    }
  } while (::FindNextFileW(h, &trouve));
  ::FindClose(h);
  return noms;
}

// Taken from the running executable, so the child program is found whatever the current folder is.
fs::path dossierDuTest() {
  wchar_t chemin[MAX_PATH];
  ::GetModuleFileNameW(nullptr, chemin, MAX_PATH);
  return fs::path(chemin).parent_path();
}

fs::path programmeArgv() { return dossierDuTest() / KALVOR_AFFICHER_ARGV; }

// Gives each test a fresh folder whose name holds blanks and an accent on purpose, so paths under
// it also exercise quoting and Unicode. Six random bytes in hex keep runs apart.
class DossierTemporaire : public ::testing::Test {
protected:
  void SetUp() override {
    auto suffixe = hexAleatoire(6);
    ASSERT_TRUE(suffixe.ok());
    base_ =
        dossierTemporaire() / cheminUtf8("kalvor essai é " + suffixe.valeur());
    ASSERT_TRUE(fs::create_directories(base_));
  }
  void TearDown() override {
    // The error_code form does not throw, so a file still held by a child cannot turn cleanup into
    // a failure.
    std::error_code ignore;
    fs::remove_all(base_, ignore);
  }
  fs::path base_;
};

// Waits for a file written by a detached child.
std::string attendreFichier(const fs::path &chemin) {
  // Gives up after 200 waits of 50 ms, about ten seconds. The open below then fails, the text
  // comes back empty and the caller's comparison reports it.
  for (int i = 0; i < 200 && !fs::exists(chemin); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream flux(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(flux), {});
}

// The report expected from the child: all arguments under "crt:", then all again under "shell:".
// Hex keeps a newline or tab inside an argument from breaking the lines; "un" gives crt:756e and
// shell:756e.
std::string lignesAttendues(const std::vector<std::string> &arguments) {
  std::string texte;
  for (const char *prefixe : {"crt:", "shell:"}) {
    for (const auto &a : arguments) {
      texte += prefixe + hex(a) + "\n";
    }
  }
  return texte;
}

} // namespace

TEST(Aleatoire, OctetsDuSystemeEtHexMinuscule) {
  auto a = octetsAleatoires(32);
  auto b = octetsAleatoires(32);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(a.valeur().size(), 32u);
  // Two equal draws of 32 bytes are practically impossible, so equality would mean a fixed or
  // unfilled buffer.
  EXPECT_NE(a.valeur(), b.valeur());
  auto h = hexAleatoire(32);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.valeur().find_first_not_of("0123456789abcdef"),
            std::string::npos);
  EXPECT_EQ(h.valeur().size(), 64u);
}

TEST(Dossiers, DossiersConnusDeWindows) {
  const fs::path documents = dossierDocuments();
  EXPECT_TRUE(documents.is_absolute());
  EXPECT_TRUE(fs::is_directory(documents));
  // Wine keeps the user's folders in the profile, as Windows does by
  // default; the environment names the same application-data folder.
  const wchar_t *profil = ::_wgetenv(L"USERPROFILE");
  ASSERT_NE(profil, nullptr);
  EXPECT_EQ(documents, fs::path(profil) / L"Documents");
  const wchar_t *local = ::_wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(dossierDonneesApplications(), fs::path(local));
  EXPECT_TRUE(fs::is_directory(dossierTemporaire()));
}

TEST(Dossiers, VariableAccentueeEnUtf8) {
  ASSERT_EQ(::_wputenv(L"KALVOR_ESSAI_ACCENTS=Hélène Œuvre"), 0);
  // The expected bytes are spelled out, which keeps the check independent of how this source is
  // encoded: "Œ" is c5 92 in UTF-8.
  EXPECT_EQ(variableEnvironnement("KALVOR_ESSAI_ACCENTS"),
            "H\xc3\xa9l\xc3\xa8ne \xc5\x92uvre");
  // An unset variable is told apart from an empty one.
  EXPECT_FALSE(variableEnvironnement("KALVOR_ESSAI_ABSENTE").has_value());
}

using FichierDurable = DossierTemporaire;

TEST_F(FichierDurable, AccentsEtCheminDePlusDe260Caracteres) {
  // Nested folders that take the full path well beyond MAX_PATH.
  fs::path dossier = base_;
  // Each turn adds one short component and creates it at once, because CreateDirectoryW makes a
  // single level and needs its parent. No component comes near the limit on one name; only the
  // whole path gets long.
  for (int i = 0; dossier.wstring().size() < 300; ++i) {
    dossier /= cheminUtf8("dossier très long " + std::to_string(i));
    ASSERT_TRUE(::CreateDirectoryW(etendu(dossier).c_str(), nullptr))
        << ::GetLastError();
  }
  const fs::path cible = dossier / cheminUtf8("Fiche joueur é.pdf");
  ASSERT_GT(cible.wstring().size(), 300u);

  auto premier = ecrireFichierDurable(cible, "premier contenu");
  ASSERT_TRUE(premier.ok()) << premier.erreur();
  EXPECT_EQ(lireEtendu(cible), "premier contenu");
  // The second write goes over an existing file and is much longer, so it covers replacement as
  // well as creation.
  auto second = ecrireFichierDurable(cible, std::string(100000, 'x'));
  ASSERT_TRUE(second.ok()) << second.erreur();
  EXPECT_EQ(lireEtendu(cible), std::string(100000, 'x'));
  // The temporary file went with the rename.
  EXPECT_EQ(contenuDossier(dossier),
            std::vector<std::wstring>{L"Fiche joueur é.pdf"});
}

TEST_F(FichierDurable, CibleVerrouilleeResteIntacte) {
  const fs::path cible = base_ / "etat.json";
  ASSERT_TRUE(ecrireFichierDurable(cible, "ancien").ok());
  // Another program holds the file open without sharing its deletion (a
  // PDF viewer, say): the replacement fails and the old bytes stay.
  HANDLE verrou = ::CreateFileW(cible.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  // Without the lock the write below would succeed and the test would prove nothing, so it stops
  // here.
  ASSERT_NE(verrou, INVALID_HANDLE_VALUE);
  auto resultat = ecrireFichierDurable(cible, "nouveau");
  ::CloseHandle(verrou);
  EXPECT_FALSE(resultat.ok());
  EXPECT_FALSE(resultat.erreur().empty());
  // The failed write must leave the old bytes whole, and the folder listing shows that its
  // temporary file was removed too.
  EXPECT_EQ(lireEtendu(cible), "ancien");
  EXPECT_EQ(contenuDossier(base_), std::vector<std::wstring>{L"etat.json"});
}

// The write does not create missing parents. The base folder must stay empty, with neither the
// parent nor a temporary file in it.
TEST_F(FichierDurable, DossierAbsentNeCreeRien) {
  auto resultat = ecrireFichierDurable(base_ / "absent" / "a.txt", "x");
  EXPECT_FALSE(resultat.ok());
  EXPECT_TRUE(contenuDossier(base_).empty());
}

// Arguments that a naive quoting gets wrong: blanks, quotes, backslashes
// before a quote or at the end, empty text, tabs, accents and non-Latin
// letters, and shell punctuation that must stay plain text.
TEST(Processus, ArgumentsRevusTelsQuelsParLEnfant) {
  const std::vector<std::string> arguments = {
      "simple",
      "avec espace",
      "",
      "guillemet\"dedans",
      "\\\"",
      "fin\\",
      "fin avec espace\\",
      "a\\\\b",
      "\\\\serveur\\partage\\",
      "\\\\\"\\\\",
      "\"\"",
      "tab\there",
      "nouvelle\nligne",
      "Hélène ü 日本",
      "a&b|c<d>e^f%PATH%!",
      "  ",
  };
  auto execution = executerEtCapturer(programmeArgv().string(), arguments);
  ASSERT_TRUE(execution.ok()) << execution.erreur();
  // Compares the entire output, so an argument that was split, merged or dropped changes it.
  EXPECT_EQ(execution.valeur().sortie,
            lignesAttendues(arguments) + "entree:0\n");
  // Output and errors are captured separately; text from one must not turn up in the other.
  EXPECT_EQ(execution.valeur().erreurs, "sur la sortie d'erreur\n");
  // The child's exit code is expected to be 40 plus its argument count, here 40 + 16 = 56. It
  // checks the count apart from the text, and that the code is passed through.
  EXPECT_EQ(execution.valeur().codeSortie,
            40 + static_cast<int>(arguments.size()));
}

TEST(Processus, ProgrammeAbsentEstUnEchec) {
  auto execution = executerEtCapturer("kalvor-programme-absent", {});
  EXPECT_FALSE(execution.ok());
  EXPECT_FALSE(execution.erreur().empty());
  // The detached launch reports a missing program as well, even though it does not wait for a
  // child.
  EXPECT_FALSE(lancerDetache("kalvor-programme-absent", {}).ok());
}

TEST_F(DossierTemporaire, ProgrammeDuDossierCourantJamaisPrisPourUnNom) {
  // A program dropped in the current folder must not answer to a bare name
  // (it would stand in for curl.exe).
  ASSERT_TRUE(fs::copy_file(programmeArgv(), base_ / "kalvor-planque.exe"));
  // The current folder belongs to the whole process. It is put back before the expectation, and
  // must be, since Windows does not delete a folder that is in use as the current one.
  const fs::path avant = fs::current_path();
  fs::current_path(base_);
  auto execution = executerEtCapturer("kalvor-planque", {});
  fs::current_path(avant);
  EXPECT_FALSE(execution.ok());
}

TEST_F(DossierTemporaire, LancementDetache) {
  const fs::path sortie = base_ / "argv.txt";
  // The child learns through this variable where to write its report. It inherits the environment
  // at launch, so the variable can be cleared right after and later children do not see it.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", sortie.c_str()));
  auto lancement =
      lancerDetache(programmeArgv().string(), {"un", "deux trois"});
  ::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", nullptr);
  ASSERT_TRUE(lancement.ok()) << lancement.erreur();
  EXPECT_EQ(attendreFichier(sortie),
            lignesAttendues({"un", "deux trois"}) + "entree:0\n");
}

namespace {
// Registers a file type whose "open" runs the test child
// with the file's path.
void associerType(const wchar_t *extension, const fs::path &programme) {
  // The quotes around %1 keep a path with blanks in one argument.
  const std::wstring commande = L"\"" + programme.wstring() + L"\" \"%1\"";
  // The merged view: Wine's shell reads the machine part only.
  const std::wstring classe = L"KalvorEssai.Document";
  // The size is in bytes and counts the terminating null, as REG_SZ data needs; sizeof on the wide
  // literal gives exactly that, and the second call adds one character for it.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, extension, nullptr, REG_SZ,
                              L"KalvorEssai.Document",
                              sizeof(L"KalvorEssai.Document")),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetKeyValueW(
                HKEY_CLASSES_ROOT, (classe + L"\\shell\\open\\command").c_str(),
                nullptr, REG_SZ, commande.c_str(),
                static_cast<DWORD>((commande.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}
} // namespace

TEST_F(DossierTemporaire, OuvertureParLeShellPasseLeCheminCommeDonnee) {
  associerType(L".kalvoressai", programmeArgv());
  // Ampersand, caret and parentheses mean something to a command interpreter, so the path arrives
  // whole only if it is passed as data.
  const fs::path dossier = base_ / cheminUtf8("a & b ^ c é (1)");
  ASSERT_TRUE(fs::create_directories(dossier));
  const fs::path document =
      dossier / cheminUtf8("fiche (1) & x ^ y.kalvoressai");
  std::ofstream(document) << "contenu";
  const fs::path sortie = base_ / "argv.txt";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", sortie.c_str()));
  const auto u8 = document.u8string();
  auto ouverture =
      ouvrirAvecProgrammeHabituel(std::string(u8.begin(), u8.end()));
  ::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", nullptr);
  ASSERT_TRUE(ouverture.ok()) << ouverture.erreur();
  const std::string lu = attendreFichier(sortie);
  // Searches for the full line with its newline, so a path cut short or followed by more text does
  // not match.
  EXPECT_NE(lu.find("crt:" + hex(std::string(u8.begin(), u8.end())) + "\n"),
            std::string::npos)
      << lu;
}

TEST_F(DossierTemporaire, AdresseRemiseEntiereAuGestionnaire) {
  // A scheme handled by the test child stands for the browser.
  const std::wstring commande =
      L"\"" + programmeArgv().wstring() + L"\" \"%1\"";
  // The presence of a "URL Protocol" value is what marks the key as an address scheme; its content
  // is empty.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, L"kalvoressai",
                              L"URL Protocol", REG_SZ, L"", sizeof(L"")),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetKeyValueW(
                HKEY_CLASSES_ROOT, L"kalvoressai\\shell\\open\\command",
                nullptr, REG_SZ, commande.c_str(),
                static_cast<DWORD>((commande.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const fs::path sortie = base_ / "argv.txt";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", sortie.c_str()));
  // The raw quote would close the quoted %1 of the registered command, and the words behind it
  // would become separate arguments if it were passed on as it stands.
  auto ouverture = ouvrirAvecProgrammeHabituel(
      "kalvoressai://wa.me/1?text=a&b|c\" --option \"d");
  ::SetEnvironmentVariableW(L"KALVOR_ARGV_SORTIE", nullptr);
  ASSERT_TRUE(ouverture.ok()) << ouverture.erreur();
  const std::string lu = attendreFichier(sortie);
  // One argument, its quotes and blanks encoded: nothing became an option.
  EXPECT_NE(lu.find("crt:" +
                    hex("kalvoressai://wa.me/1?text=a&b%7Cc%22%20--option%20%"
                        "22d") +
                    "\n"),
            std::string::npos)
      << lu;
  EXPECT_EQ(lu.find("crt:" + hex("--option")), std::string::npos);
}

TEST_F(DossierTemporaire, OuvertureRefuseLesTypesQuiLancentUnProgramme) {
  const fs::path marque = base_ / "lance.txt";
  // Case must not matter, and neither must a trailing dot or blank: ordinary Windows path handling
  // drops them, so "x.BAT." would reach x.BAT.
  for (const char *nom : {"x.bat", "x.BAT.", "x.cmd ", "x.exe", "x.lnk"}) {
    const fs::path script = base_ / nom;
    std::ofstream(script) << "echo lance > \"" << marque.string() << "\"\r\n";
    const auto u8 = script.u8string();
    auto ouverture =
        ouvrirAvecProgrammeHabituel(std::string(u8.begin(), u8.end()));
    ASSERT_FALSE(ouverture.ok()) << nom;
    EXPECT_NE(ouverture.erreur().find("lance un programme"), std::string::npos);
  }
  // A script started by mistake would run on its own, so it gets half a second to leave its mark
  // before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(marque));
}

TEST(InstanceUnique, UneSeuleParNomTantQueLaPremiereVit) {
  auto suffixe = hexAleatoire(6);
  ASSERT_TRUE(suffixe.ok());
  // The random part keeps the name clear of another run of this test on the same machine.
  const std::string nom = "KALVOR_essai_" + suffixe.valeur();
  {
    InstanceUnique premiere(nom);
    EXPECT_TRUE(premiere.premiere());
    InstanceUnique seconde(nom);
    EXPECT_FALSE(seconde.premiere());
  }
  // Both holders are gone at the end of the block, so the name must be free again.
  InstanceUnique apres(nom);
  EXPECT_TRUE(apres.premiere());
}

// Fills `octets` of stack below the caller with a pattern and checks it
// back: the stack works again over pages given back.
static __attribute__((noinline)) bool pileUtilisable(std::size_t octets) {
  // Each frame takes 64 KiB, so a request for 1 MiB recurses through 16 frames. volatile keeps the
  // compiler from dropping the writes and reads.
  volatile char bloc[64u << 10];
  // One byte every 512 is enough to touch each memory page; i >> 9 numbers these steps from 0 to
  // 127.
  for (std::size_t i = 0; i < sizeof bloc; i += 512) {
    bloc[i] = static_cast<char>(i >> 9);
  }
  // The deeper frames run before this one is checked, so damage they did to it would be seen.
  bool ok = octets <= sizeof bloc || pileUtilisable(octets - sizeof bloc);
  for (std::size_t i = 0; i < sizeof bloc; i += 512) {
    ok = ok && bloc[i] == static_cast<char>(i >> 9);
  }
  return ok;
}

TEST(Fil, PileRenduePuisReutilisee) {
  bool cadreIntact = false;
  bool reutilisable = false;
  // A thread of its own starts with a stack that no earlier test has used. If the assertion inside
  // stops it early, both flags stay false and the test fails.
  std::thread([&] {
    // The caller's own frame (and its callers') keeps its contents.
    volatile char cadre[16u << 10];
    for (std::size_t i = 0; i < sizeof cadre; ++i) {
      cadre[i] = static_cast<char>(i * 7);
    }
    // Touches 1 MiB below this frame first, so that there are used pages to give back.
    ASSERT_TRUE(pileUtilisable(1u << 20));
    rendrePileInutilisee();
    // Set only after the stack was given back, then lowered by the first byte that differs from
    // the pattern.
    cadreIntact = true;
    for (std::size_t i = 0; i < sizeof cadre; ++i) {
      cadreIntact = cadreIntact && cadre[i] == static_cast<char>(i * 7);
    }
    // The same depth as before, now over the pages that were given back.
    reutilisable = pileUtilisable(1u << 20);
    // Twice in a row changes nothing either.
    rendrePileInutilisee();
  }).join();
  EXPECT_TRUE(cadreIntact);
  EXPECT_TRUE(reutilisable);
}

TEST(Fil, PileDeHuitMegaoctets) {
  // 6 MiB of locals overflow the default 2 MiB stack of a MinGW thread.
  bool fini = false;
  // Asks for 8 MiB, which leaves room for the 6 MiB array. The call must return only once the work
  // is done, as fini is read straight after it.
  ASSERT_TRUE(executerSurFilAvecPile(8u << 20, [&] {
    volatile char grand[6u << 20];
    // Writing both ends shows that the whole span is usable; the sum 1 + 2 = 3 proves that both
    // writes held.
    grand[0] = 1;
    grand[sizeof grand - 1] = 2;
    fini = grand[0] + grand[sizeof grand - 1] == 3;
  }));
  EXPECT_TRUE(fini);
}
