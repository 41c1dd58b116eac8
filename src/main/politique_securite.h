// The content security policy of the page the host shows, and its
// insertion into the entry page. Header-only: the build-time generator of
// the carried files uses it too, so the carried page already holds it.
#pragma once

#include "main/deploiement.h"

#include <string>
#include <string_view>

namespace kalvor {

// Origin of the page in the desktop window (custom scheme, see the window).
inline constexpr std::string_view SCHEMA_PAGE = "kalvor";
inline constexpr std::string_view ORIGINE_PAGE = "kalvor://app";

inline std::string politiqueSecurite() {
  std::string p;
  p += "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; ";
  p += "img-src 'self' data: blob:; ";
  p += "font-src 'self' data:; ";
  p += "connect-src 'self'";
  // The maker's site and update server, https only, from the deployment.
  for (auto origine : deploiement::ORIGINES_CONNEXION) {
    p += ' ';
    p += origine;
  }
  p += " ipc: ";
  p += ORIGINE_PAGE;
  // Browser mode serves the page and its bridge route on loopback.
  p += " http://127.0.0.1:* http://localhost:*";
  return p;
}

inline std::string balisePolitiqueSecurite() {
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         politiqueSecurite() + "\" />";
}

// Puts `insertion` right after "<head>" (so it precedes every script of the
// page); without a head, in front of the whole page.
inline std::string insererDebutEntete(std::string_view page,
                                      std::string_view insertion) {
  std::string resultat(page);
  auto debut = resultat.find("<head");
  if (debut != std::string::npos) {
    auto fin = resultat.find('>', debut);
    if (fin != std::string::npos) {
      resultat.insert(fin + 1, insertion);
      return resultat;
    }
  }
  return std::string(insertion) + resultat;
}

// The entry page with the policy, unless it already carries one.
inline std::string avecPolitiqueSecurite(std::string_view page) {
  if (page.find("Content-Security-Policy") != std::string_view::npos) {
    return std::string(page);
  }
  return insererDebutEntete(page, balisePolitiqueSecurite());
}

} // namespace kalvor
