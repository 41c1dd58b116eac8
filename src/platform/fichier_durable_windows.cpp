#include "platform/fichier_durable.h"

#include "platform/aleatoire.h"
#include "platform/texte_windows.h"

#include <algorithm>

namespace kalvor::plateforme {

using windows::cheminEtendu;
using windows::derniereErreur;
using windows::large;
using windows::Poignee;

// Privee needs no ACL of its own here: the secrets live under the user's
// LOCALAPPDATA, whose inherited ACL already admits only that user, the
// system and administrators, and the temporary file inherits it too.
Resultat<Rien> ecrireFichierDurable(const std::filesystem::path &cible,
                                    std::string_view octets,
                                    Visibilite /*visibilite*/) {
  auto suffixe = hexAleatoire(8);
  if (!suffixe.ok()) {
    return Resultat<Rien>::echec(suffixe.erreur());
  }
  const std::wstring final = cheminEtendu(cible);
  const std::wstring temporaire = cheminEtendu(
      cible.parent_path() / (L"." + cible.filename().wstring() + L"." +
                             large(suffixe.valeur()) + L".tmp"));
  Poignee fichier(::CreateFileW(temporaire.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!fichier.valide()) {
    return Resultat<Rien>::echec(derniereErreur());
  }
  auto echouer = [&](std::string texte) {
    fichier.fermer();
    ::DeleteFileW(temporaire.c_str());
    return Resultat<Rien>::echec(std::move(texte));
  };
  while (!octets.empty()) {
    const DWORD morceau =
        static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1u << 30));
    DWORD ecrits = 0;
    if (!::WriteFile(fichier.get(), octets.data(), morceau, &ecrits, nullptr)) {
      return echouer(derniereErreur());
    }
    octets.remove_prefix(ecrits);
  }
  // The bytes reach the disk before the name points at them: a power cut
  // leaves either the old file or the whole new one.
  if (!::FlushFileBuffers(fichier.get())) {
    return echouer(derniereErreur());
  }
  fichier.fermer();
  if (!::MoveFileExW(temporaire.c_str(), final.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return echouer(derniereErreur());
  }
  return Resultat<Rien>::succes({});
}

Resultat<std::uint64_t>
ajouterFichierDurable(const std::filesystem::path &cible,
                      std::string_view octets, Visibilite /*visibilite*/) {
  using R = Resultat<std::uint64_t>;
  Poignee fichier(::CreateFileW(cheminEtendu(cible).c_str(), GENERIC_WRITE, 0,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!fichier.valide()) {
    return R::echec(derniereErreur());
  }
  LARGE_INTEGER avant{};
  if (!::GetFileSizeEx(fichier.get(), &avant) ||
      !::SetFilePointerEx(fichier.get(), avant, nullptr, FILE_BEGIN)) {
    return R::echec(derniereErreur());
  }
  // What a failed call wrote is cut off: a reader must never find bytes
  // whose writer was told they did not reach the disk.
  auto echouer = [&](std::string texte) {
    if (::SetFilePointerEx(fichier.get(), avant, nullptr, FILE_BEGIN) &&
        ::SetEndOfFile(fichier.get())) {
      (void)::FlushFileBuffers(fichier.get());
    }
    return R::echec(std::move(texte));
  };
  auto ecrits = static_cast<std::uint64_t>(avant.QuadPart);
  while (!octets.empty()) {
    const DWORD morceau =
        static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(fichier.get(), octets.data(), morceau, &n, nullptr)) {
      return echouer(derniereErreur());
    }
    octets.remove_prefix(n);
    ecrits += n;
  }
  if (!::FlushFileBuffers(fichier.get())) {
    return echouer(derniereErreur());
  }
  return R::succes(ecrits);
}

Resultat<Rien> viderFichier(const std::filesystem::path &cible) {
  Poignee fichier(::CreateFileW(cheminEtendu(cible).c_str(), GENERIC_WRITE, 0,
                                nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!fichier.valide() && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return Resultat<Rien>::echec(derniereErreur());
  }
  return Resultat<Rien>::succes({});
}

Resultat<Rien> creerDossiers(const std::filesystem::path &dossier,
                             Visibilite /*visibilite*/) {
  std::error_code erreur;
  if (std::filesystem::is_directory(dossier, erreur)) {
    return Resultat<Rien>::succes({});
  }
  if (dossier.has_parent_path() && dossier.parent_path() != dossier) {
    if (auto r = creerDossiers(dossier.parent_path(), Visibilite::Publique);
        !r.ok()) {
      return r;
    }
  }
  if (!::CreateDirectoryW(cheminEtendu(dossier).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return Resultat<Rien>::echec(derniereErreur());
  }
  return Resultat<Rien>::succes({});
}

} // namespace kalvor::plateforme
