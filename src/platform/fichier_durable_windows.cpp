#include "platform/fichier_durable.h"

#include "platform/aleatoire.h"
#include "platform/texte_windows.h"

#include <algorithm>

namespace kalvor::plateforme {

using windows::cheminEtendu;
using windows::derniereErreur;
using windows::large;
using windows::Poignee;

Resultat<Rien> ecrireFichierDurable(const std::filesystem::path &cible,
                                    std::string_view octets) {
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

} // namespace kalvor::plateforme
