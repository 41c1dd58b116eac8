// Test helper: sends raw bytes to a loopback port and reads the whole
// answer (the servers close after one response).
#pragma once

#include "platform/socket.h"

#include <array>

#include <string>

namespace kalvor::essai {

inline std::string echangerBrut(std::uint16_t port, const std::string &octets) {
  auto connexion = plateforme::connecterBoucleLocale(port);
  if (!connexion.ok()) {
    return "";
  }
  const plateforme::Socket &c = connexion.valeur();
  (void)plateforme::configurerConnexion(c, 10000, 10000);
  if (!plateforme::ecrireTout(c, octets)) {
    return "";
  }
  std::string reponse;
  std::array<char, 65536> tampon{};
  while (true) {
    const long lu = plateforme::lire(c, tampon);
    if (lu <= 0) {
      break;
    }
    reponse.append(tampon.data(), static_cast<std::size_t>(lu));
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
