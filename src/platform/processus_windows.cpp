#include "platform/processus.h"

#include "platform/processus_windows.h"
#include "platform/texte_windows.h"

#include <shellapi.h>
#include <thread>
#include <vector>

namespace kalvor::plateforme {

namespace fs = std::filesystem;
using windows::derniereErreur;
using windows::large;
using windows::Poignee;

namespace {

// One argument as the child's CommandLineToArgvW (and the C runtime) will
// read it back: quoted when it holds a blank or a quote, a quote escaped by
// a backslash, and backslashes doubled only where they precede a quote
// (inside the text or before the closing quote).
void ajouterArgument(std::wstring &ligne, std::wstring_view argument) {
  if (!argument.empty() &&
      argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    ligne.append(argument);
    return;
  }
  ligne.push_back(L'"');
  std::size_t barres = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++barres;
      continue;
    }
    if (c == L'"') {
      ligne.append(barres * 2 + 1, L'\\');
    } else {
      ligne.append(barres, L'\\');
    }
    ligne.push_back(c);
    barres = 0;
  }
  ligne.append(barres * 2, L'\\');
  ligne.push_back(L'"');
}

// The program's full path. A bare name is looked for in the system folder,
// then in PATH, never in the current folder (a file dropped there must not
// stand in for curl.exe); ".exe" is added when the name has no extension.
Resultat<std::wstring> trouverProgramme(const std::string &programme) {
  using R = Resultat<std::wstring>;
  if (programme.empty() || programme.find('"') != std::string::npos ||
      programme.find('\0') != std::string::npos) {
    return R::echec("nom de programme invalide");
  }
  fs::path nom(large(programme));
  if (!nom.has_extension()) {
    nom += L".exe";
  }
  if (nom.has_parent_path()) {
    return R::succes(nom.wstring());
  }
  std::vector<fs::path> dossiers;
  wchar_t systeme[MAX_PATH + 1];
  const UINT longueur = ::GetSystemDirectoryW(systeme, MAX_PATH + 1);
  if (longueur > 0 && longueur <= MAX_PATH) {
    dossiers.emplace_back(std::wstring(systeme, longueur));
  }
  if (const wchar_t *chemin = ::_wgetenv(L"PATH")) {
    std::wstring_view reste(chemin);
    while (!reste.empty()) {
      const auto fin = reste.find(L';');
      std::wstring element(reste.substr(0, fin));
      reste.remove_prefix(fin == std::wstring_view::npos ? reste.size()
                                                         : fin + 1);
      if (element.size() >= 2 && element.front() == L'"' &&
          element.back() == L'"') {
        element = element.substr(1, element.size() - 2);
      }
      if (!element.empty() && fs::path(element).is_absolute()) {
        dossiers.emplace_back(element);
      }
    }
  }
  for (const auto &dossier : dossiers) {
    const fs::path candidat = dossier / nom;
    const DWORD attributs = ::GetFileAttributesW(candidat.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES &&
        (attributs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return R::succes(candidat.wstring());
    }
  }
  return R::echec(windows::messageSysteme(ERROR_FILE_NOT_FOUND));
}

Resultat<std::wstring> ligneDeCommande(const std::wstring &programme,
                                       const std::vector<std::string> &args) {
  // The program's own name is read up to the next quote, without escapes:
  // it is always quoted, and cannot hold one (checked above).
  std::wstring ligne = L"\"" + programme + L"\"";
  for (const auto &argument : args) {
    if (argument.find('\0') != std::string::npos) {
      return Resultat<std::wstring>::echec("argument invalide (caractère nul)");
    }
    ligne.push_back(L' ');
    ajouterArgument(ligne, large(argument));
  }
  return Resultat<std::wstring>::succes(std::move(ligne));
}

// Only the listed handles reach the child: other threads' sockets and pipes
// never leak into it, whatever their inheritance flag.
class ListeAttributs {
public:
  explicit ListeAttributs(std::vector<HANDLE> poignees)
      : poignees_(std::move(poignees)) {
    SIZE_T taille = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &taille);
    tampon_.resize(taille);
    liste_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(tampon_.data());
    pret_ = ::InitializeProcThreadAttributeList(liste_, 1, 0, &taille) &&
            ::UpdateProcThreadAttribute(
                liste_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, poignees_.data(),
                poignees_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~ListeAttributs() {
    if (liste_ != nullptr) {
      ::DeleteProcThreadAttributeList(liste_);
    }
  }
  ListeAttributs(const ListeAttributs &) = delete;
  ListeAttributs &operator=(const ListeAttributs &) = delete;
  [[nodiscard]] bool pret() const { return pret_; }
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return liste_; }

private:
  std::vector<HANDLE> poignees_;
  std::vector<char> tampon_;
  LPPROC_THREAD_ATTRIBUTE_LIST liste_ = nullptr;
  bool pret_ = false;
};

// Size asked for a child's output pipe, and the piece read at once.
constexpr DWORD TAILLE_TUBE_SORTIE = 1 << 20;

void lireTout(HANDLE tube, std::string &destination) {
  char tampon[16384];
  DWORD lus = 0;
  while (::ReadFile(tube, tampon, sizeof tampon, &lus, nullptr) && lus > 0) {
    destination.append(tampon, lus);
  }
}

} // namespace

namespace {

// The program's full path and the command line CreateProcessW reads.
struct Commande {
  std::wstring chemin;
  std::wstring ligne;
};

Resultat<Commande> preparerCommande(const std::string &programme,
                                    const std::vector<std::string> &arguments) {
  auto chemin = trouverProgramme(programme);
  if (!chemin.ok()) {
    return Resultat<Commande>::echec(chemin.erreur());
  }
  auto ligne = ligneDeCommande(chemin.valeur(), arguments);
  if (!ligne.ok()) {
    return Resultat<Commande>::echec(ligne.erreur());
  }
  return Resultat<Commande>::succes(
      Commande{std::move(chemin).valeur(), std::move(ligne).valeur()});
}

// Creates the process with exactly these standard handles inherited (the
// attribute list keeps every other inheritable handle of the host out) and
// returns its process handle.
Resultat<Poignee> creerProcessus(const std::wstring &chemin,
                                 const std::wstring &ligne, HANDLE entree,
                                 HANDLE sortie, HANDLE erreurs) {
  using R = Resultat<Poignee>;
  std::vector<HANDLE> heritees{entree};
  if (sortie != entree) {
    heritees.push_back(sortie);
  }
  if (erreurs != entree && erreurs != sortie) {
    heritees.push_back(erreurs);
  }
  ListeAttributs attributs(std::move(heritees));
  if (!attributs.pret()) {
    return R::echec(derniereErreur());
  }
  STARTUPINFOEXW demarrage{};
  demarrage.StartupInfo.cb = sizeof demarrage;
  demarrage.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  demarrage.StartupInfo.hStdInput = entree;
  demarrage.StartupInfo.hStdOutput = sortie;
  demarrage.StartupInfo.hStdError = erreurs;
  demarrage.lpAttributeList = attributs.get();
  std::wstring modifiable = ligne;
  PROCESS_INFORMATION processus{};
  if (!::CreateProcessW(chemin.c_str(), modifiable.data(), nullptr, nullptr,
                        TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                            EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &demarrage.StartupInfo, &processus)) {
    return R::echec(derniereErreur());
  }
  ::CloseHandle(processus.hThread);
  return R::succes(Poignee(processus.hProcess));
}

// Starts the child with the null device as its standard handles, as on
// Linux: it never waits for input nor holds the host's output open. The
// process handle is returned for whoever wants to watch it.
Resultat<Poignee> demarrerDetache(const std::string &programme,
                                  const std::vector<std::string> &arguments) {
  using R = Resultat<Poignee>;
  auto commande = preparerCommande(programme, arguments);
  if (!commande.ok()) {
    return R::echec(commande.erreur());
  }
  SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Poignee nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &heritable,
                            OPEN_EXISTING, 0, nullptr));
  if (!nul.valide()) {
    return R::echec(derniereErreur());
  }
  return creerProcessus(commande.valeur().chemin, commande.valeur().ligne,
                        nul.get(), nul.get(), nul.get());
}

} // namespace

Resultat<Rien> lancerDetache(const std::string &programme,
                             const std::vector<std::string> &arguments) {
  // The child runs on its own; nothing to reap on Windows.
  auto processus = demarrerDetache(programme, arguments);
  if (!processus.ok()) {
    return Resultat<Rien>::echec(processus.erreur());
  }
  return Resultat<Rien>::succes({});
}

// The child's standard error goes to the null device here: a failure says
// its exit status only.
Resultat<Rien> lancerEtSurveiller(const std::string &programme,
                                  const std::vector<std::string> &arguments,
                                  std::chrono::milliseconds delai) {
  auto processus = demarrerDetache(programme, arguments);
  if (!processus.ok()) {
    return Resultat<Rien>::echec(processus.erreur());
  }
  const HANDLE h = processus.valeur().get();
  if (::WaitForSingleObject(h, static_cast<DWORD>(delai.count())) ==
      WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(h, &code) && code != 0) {
      return Resultat<Rien>::echec(programme + " a échoué (code " +
                                   std::to_string(code) + ")");
    }
  }
  return Resultat<Rien>::succes({});
}

Resultat<SortieProcessus>
executerEnFlux(const std::string &programme,
               const std::vector<std::string> &arguments,
               const std::function<bool(std::string_view)> &recevoir) {
  using R = Resultat<SortieProcessus>;
  auto commande = preparerCommande(programme, arguments);
  if (!commande.ok()) {
    return R::echec(commande.erreur());
  }
  SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE brut[2];
  // A larger pipe lets the child write big pieces without waiting for each
  // read of ours (a download streams through it).
  if (!::CreatePipe(&brut[0], &brut[1], &heritable, TAILLE_TUBE_SORTIE)) {
    return R::echec(derniereErreur());
  }
  Poignee sortieLecture(brut[0]);
  Poignee sortieEcriture(brut[1]);
  if (!::CreatePipe(&brut[0], &brut[1], &heritable, 0)) {
    return R::echec(derniereErreur());
  }
  Poignee erreursLecture(brut[0]);
  Poignee erreursEcriture(brut[1]);
  ::SetHandleInformation(sortieLecture.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(erreursLecture.get(), HANDLE_FLAG_INHERIT, 0);
  // Standard input is the null device: the child never waits for input.
  Poignee entree(::CreateFileW(L"NUL", GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &heritable,
                               OPEN_EXISTING, 0, nullptr));
  if (!entree.valide()) {
    return R::echec(derniereErreur());
  }
  auto cree =
      creerProcessus(commande.valeur().chemin, commande.valeur().ligne,
                     entree.get(), sortieEcriture.get(), erreursEcriture.get());
  if (!cree.ok()) {
    return R::echec(cree.erreur());
  }
  Poignee processusPoignee = std::move(cree).valeur();
  // Our copies of the writing ends go, so the reads end with the child.
  sortieEcriture.fermer();
  erreursEcriture.fermer();
  entree.fermer();

  SortieProcessus resultat;
  // Both pipes are drained at once: a child filling one while we wait on
  // the other would block forever.
  std::thread lecteurErreurs(
      [&] { lireTout(erreursLecture.get(), resultat.erreurs); });
  std::vector<char> tampon(TAILLE_TUBE_SORTIE);
  bool accepte = true;
  DWORD lus = 0;
  while (::ReadFile(sortieLecture.get(), tampon.data(),
                    static_cast<DWORD>(tampon.size()), &lus, nullptr) &&
         lus > 0) {
    if (accepte && !recevoir(std::string_view(tampon.data(), lus))) {
      accepte = false;
      ::TerminateProcess(processusPoignee.get(), 1);
    }
  }
  lecteurErreurs.join();
  if (::WaitForSingleObject(processusPoignee.get(), INFINITE) !=
      WAIT_OBJECT_0) {
    return R::echec(derniereErreur());
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(processusPoignee.get(), &code)) {
    return R::echec(derniereErreur());
  }
  resultat.codeSortie = accepte ? static_cast<int>(code) : -1;
  return R::succes(std::move(resultat));
}

std::vector<std::string> argumentsProgramme(int argc, char **argv) {
  int nombre = 0;
  LPWSTR *larges = ::CommandLineToArgvW(::GetCommandLineW(), &nombre);
  if (larges == nullptr) {
    // Out of memory only: the ANSI arguments are still better than none.
    return {argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < nombre; ++i) {
    arguments.push_back(windows::utf8(larges[i]));
  }
  ::LocalFree(larges);
  return arguments;
}

} // namespace kalvor::plateforme

namespace kalvor::plateforme::windows {

Resultat<std::wstring>
ligneDeCommande(const std::wstring &programme,
                const std::vector<std::string> &arguments) {
  return plateforme::ligneDeCommande(programme, arguments);
}

} // namespace kalvor::plateforme::windows
