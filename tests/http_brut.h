// Test helper: sends raw bytes to a loopback port and reads the whole
// answer (the servers close after one response).
#pragma once

#include "platform/ipc_connexion.h"

#include <string>

namespace kalvor::essai {

inline std::string echangerBrut(std::uint16_t port, const std::string &octets) {
  auto connexion = plateforme::connecterLocal(port);
  if (!connexion.ok()) {
    return "";
  }
  auto c = std::move(connexion).valeur();
  c.definirDelais(10000);
  if (!c.ecrireTout(octets)) {
    return "";
  }
  std::string reponse;
  char tampon[65536];
  while (true) {
    auto lu = c.lire(tampon, sizeof tampon);
    if (!lu.ok() || lu.valeur() == 0) {
      break;
    }
    reponse.append(tampon, lu.valeur());
  }
  return reponse;
}

inline int codeStatut(const std::string &reponse) {
  if (reponse.size() < 12 || reponse.compare(0, 9, "HTTP/1.1 ") != 0) {
    return 0;
  }
  return std::stoi(reponse.substr(9, 3));
}

inline std::string corps(const std::string &reponse) {
  auto fin = reponse.find("\r\n\r\n");
  return fin == std::string::npos ? "" : reponse.substr(fin + 4);
}

} // namespace kalvor::essai
