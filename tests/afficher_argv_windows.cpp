// Test child for the Windows process and opening tests: prints the
// arguments it received, as the C runtime parsed them and as
// CommandLineToArgvW parses the command line, one per line in hex of their
// UTF-8 bytes (so blanks, quotes and backslashes are unambiguous). Also
// reports the bytes found on standard input and writes one line on
// standard error. With KALVOR_ARGV_SORTIE set, the lines go to that file
// instead (the child is then started by the shell, without a console).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

std::string hexUtf8(const wchar_t *texte) {
  const int taille = ::WideCharToMultiByte(CP_UTF8, 0, texte, -1, nullptr, 0,
                                           nullptr, nullptr);
  std::string octets(static_cast<std::size_t>(taille > 0 ? taille - 1 : 0),
                     '\0');
  if (!octets.empty()) {
    ::WideCharToMultiByte(CP_UTF8, 0, texte, -1, octets.data(), taille, nullptr,
                          nullptr);
  }
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : octets) {
    hex.push_back(CHIFFRES[c >> 4]);
    hex.push_back(CHIFFRES[c & 0x0f]);
  }
  return hex;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  std::string texte;
  for (int i = 1; i < argc; ++i) {
    texte += "crt:" + hexUtf8(argv[i]) + "\n";
  }
  int nombre = 0;
  wchar_t **lus = ::CommandLineToArgvW(::GetCommandLineW(), &nombre);
  for (int i = 1; lus != nullptr && i < nombre; ++i) {
    texte += "shell:" + hexUtf8(lus[i]) + "\n";
  }
  ::LocalFree(lus);

  char tampon[256];
  DWORD octets = 0;
  std::size_t entree = 0;
  HANDLE standard = ::GetStdHandle(STD_INPUT_HANDLE);
  while (standard != nullptr && standard != INVALID_HANDLE_VALUE &&
         ::ReadFile(standard, tampon, sizeof tampon, &octets, nullptr) &&
         octets > 0) {
    entree += octets;
  }
  texte += "entree:" + std::to_string(entree) + "\n";

  if (const wchar_t *sortie = ::_wgetenv(L"KALVOR_ARGV_SORTIE")) {
    // Written whole then renamed, so the test never reads half a file.
    const std::wstring partiel = std::wstring(sortie) + L".partiel";
    if (FILE *f = ::_wfopen(partiel.c_str(), L"wb")) {
      std::fwrite(texte.data(), 1, texte.size(), f);
      std::fclose(f);
      ::MoveFileExW(partiel.c_str(), sortie, MOVEFILE_REPLACE_EXISTING);
    }
    return 0;
  }
  // Bytes as they are: no "\r" added before each line feed.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  std::fwrite(texte.data(), 1, texte.size(), stdout);
  std::fputs("sur la sortie d'erreur\n", stderr);
  return 40 + argc - 1;
}
