// Test helpers: raw bytes to a loopback port, and answers read one at a
// time (framed by Content-Length, so a kept connection is read correctly).
#pragma once

#include "platform/socket.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kalvor::essai {

// Length announced by a response head; none when it has no Content-Length.
inline std::optional<std::size_t> longueurAnnoncee(std::string_view tete) {
  std::string minuscules(tete);
  for (char &c : minuscules) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::size_t p = minuscules.find("\r\ncontent-length:");
  if (p == std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(
      std::strtoull(minuscules.c_str() + p + 17, nullptr, 10));
}

// One client connection that reads answers one by one.
class ClientBrut {
public:
  explicit ClientBrut(std::uint16_t port, int delaiMs = 10000) {
    auto connexion = plateforme::connecterBoucleLocale(port);
    if (connexion.ok()) {
      socket_ = std::move(connexion).valeur();
      (void)plateforme::configurerConnexion(socket_, delaiMs, delaiMs);
    }
  }
  [[nodiscard]] bool connecte() const { return socket_.valide(); }
  [[nodiscard]] const plateforme::Socket &socket() const { return socket_; }
  bool envoyer(std::string_view octets) {
    return plateforme::ecrireTout(socket_, octets);
  }
  // The next whole answer; what came before the close when it is cut
  // short ("" when nothing came). An answer to HEAD has no body.
  std::string reponse(bool aHead = false) {
    for (;;) {
      const std::size_t fin = tampon_.find("\r\n\r\n");
      if (fin != std::string::npos) {
        auto n = longueurAnnoncee(tampon_.substr(0, fin + 2));
        // A 304 ends with its head, whatever length it names (none).
        if (aHead || tampon_.starts_with("HTTP/1.1 304 ")) {
          n = 0;
        }
        if (n) {
          if (tampon_.size() >= fin + 4 + *n) {
            std::string une = tampon_.substr(0, fin + 4 + *n);
            tampon_.erase(0, fin + 4 + *n);
            return une;
          }
        }
      }
      std::array<char, 65536> bloc{};
      const long lu = plateforme::lire(socket_, bloc);
      if (lu <= 0) {
        return std::exchange(tampon_, {});
      }
      tampon_.append(bloc.data(), static_cast<std::size_t>(lu));
    }
  }
  // True when the server closes the connection (end of stream, nothing
  // more) within the socket's read delay.
  bool fermee() {
    if (!tampon_.empty()) {
      return false;
    }
    std::array<char, 512> bloc{};
    const long lu = plateforme::lire(socket_, bloc);
    if (lu > 0) {
      tampon_.append(bloc.data(), static_cast<std::size_t>(lu));
    }
    // A reset after our unread bytes counts as closed too.
    return lu == 0 || lu == -1;
  }

private:
  plateforme::Socket socket_;
  std::string tampon_;
};

// Sends the bytes on a new connection and reads one answer.
inline std::string echangerBrut(std::uint16_t port, const std::string &octets) {
  ClientBrut client(port);
  if (!client.connecte() || !client.envoyer(octets)) {
    return "";
  }
  return client.reponse(octets.starts_with("HEAD "));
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
