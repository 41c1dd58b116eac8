// The one HTTP/1.1 server of the host, under the LAN service and the
// browser-mode bridge. One event-loop thread accepts and reads every
// connection without blocking (an idle or dripping client costs a few bytes,
// never a thread) under a per-read and a whole-request deadline; complete
// requests go to a pool of workers (started as requests need them, up to a
// fixed count), except those whose answer is ready in memory, which the
// loop writes itself. Nothing waits for a client to read: what the send
// buffer does not take at once stays with the event loop, which sends it as
// room appears under a write deadline, so a client that never reads holds
// no worker. A worker writes the answer and, when the client allows it,
// hands the connection back to the event loop with any bytes already read
// past the request, so that the next request (pipelined or not) is read
// there: a kept connection waiting for its next request never holds a
// worker. Past any limit a client is
// answered at once (503, 408, 413, 431, 400) and closed, never queued.
#pragma once

#include "commun/resultat.h"
#include "http/message.h"
#include "platform/socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::http {

// Workers that run route handlers. A mutation waits for the state file's
// flush to disk; the ones waiting together share one flush, so more
// workers mean larger shared flushes, not more disk work.
constexpr std::size_t FILS_TRAVAIL = 16;
// Connections held open by the event loop (reading, or waiting for a
// worker); one more is answered 503 and closed.
constexpr std::size_t CONNEXIONS_OUVERTES_MAX = 4096;
// Complete requests waiting for a worker; one more is answered 503.
constexpr std::size_t REQUETES_EN_ATTENTE_MAX = 256;
// The caps above are lowered to fit the process's open-file limit (every
// connection is a file): these many files stay free for everything else
// (state file, journal, pipes, the watcher), and the rest is shared
// between the host's servers (the LAN one and the browser-mode bridge).
constexpr std::size_t DESCRIPTEURS_RESERVES = 64;
constexpr std::size_t SERVEURS_PAR_PROCESSUS = 2;
constexpr std::size_t CONNEXIONS_OUVERTES_MIN = 16;
// The connection cap that fits `limiteFichiers` (0: no limit known), for
// the connections the loop holds beside those queued for or held by a
// worker.
[[nodiscard]] std::size_t connexionsPermises(std::size_t voulues,
                                             std::size_t limiteFichiers,
                                             std::size_t fils);
// Kept connections waiting for their next request; past this the oldest
// are closed, as is one idle for longer than DELAI_INACTIVITE_MS.
constexpr std::size_t CONNEXIONS_INACTIVES_MAX = 1024;
constexpr int DELAI_INACTIVITE_MS = 5000;
// Longest silence between two reads of one request.
constexpr int DELAI_LECTURE_MS = 5000;
// Longest time to receive a whole request, however it is dripped.
constexpr int DELAI_TOTAL_LECTURE_MS = 15000;
// Longest time an answer may wait for the client to take more of it, and
// longest time to send it whole: past either the client is cut.
constexpr int DELAI_ECRITURE_MS = 5000;
constexpr int DELAI_TOTAL_ECRITURE_MS = 60000;
// After an early refusal, what the client still sends is read and dropped
// for at most this long, so that it sees the answer and not a reset.
constexpr int DELAI_VIDANGE_MS = 1000;
constexpr std::size_t VIDANGE_MAX_OCTETS = 1u << 20;

// Looks at the head before any body byte is read: an answer refuses the
// request at once (authentication, Host check).
using FiltreEntete =
    std::function<std::optional<ReponseHttp>(const RequeteHttp &entete)>;
using Gestionnaire = std::function<ReponseHttp(const RequeteHttp &requete)>;
// Runs on the event-loop thread for every complete request: an answer that
// is ready in memory and cheap to build is given back and written by the
// loop itself, sparing the hand-off to a worker and back; nothing sends the
// request to a worker. It must never wait (no disk, no lock that may be
// held for long).
using GestionnaireImmediat =
    std::function<std::optional<ReponseHttp>(const RequeteHttp &requete)>;

// Exact method and path to a handler; anything else goes to `autre`.
class TableRoutes {
public:
  void ajouter(std::string methode, std::string chemin, Gestionnaire g);
  void autre(Gestionnaire g) { autre_ = std::move(g); }
  [[nodiscard]] ReponseHttp traiter(const RequeteHttp &requete) const;

private:
  struct Route {
    std::string methode;
    std::string chemin;
    Gestionnaire gestionnaire;
  };
  std::vector<Route> routes_;
  Gestionnaire autre_;
};

struct OptionsServeur {
  std::size_t tailleMaxCorps = 4194304;
  FiltreEntete filtre;           // none: every head goes on
  Gestionnaire gestionnaire;     // required
  GestionnaireImmediat immediat; // none: every request goes to a worker
  std::size_t fils = FILS_TRAVAIL;
  std::size_t connexionsMax = CONNEXIONS_OUVERTES_MAX;
  int delaiLectureMs = DELAI_LECTURE_MS;
  int delaiTotalMs = DELAI_TOTAL_LECTURE_MS;
  std::size_t inactivesMax = CONNEXIONS_INACTIVES_MAX;
  int delaiInactiviteMs = DELAI_INACTIVITE_MS;
};

class ServeurHttp {
public:
  // Serves `ecouteur` (already bound and listening) until stopped.
  [[nodiscard]] static Resultat<std::unique_ptr<ServeurHttp>>
  demarrer(plateforme::Socket ecouteur, OptionsServeur options);
  ServeurHttp(const ServeurHttp &) = delete;
  ServeurHttp &operator=(const ServeurHttp &) = delete;
  // Stops, closes every connection and joins every thread.
  ~ServeurHttp();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Closes the listener; requests already accepted are still answered.
  void cesserAccepter();
  // Connections held by the event loop now (tests and measurements).
  [[nodiscard]] std::size_t connexionsOuvertes() const;

  struct Interne;

private:
  explicit ServeurHttp(std::unique_ptr<Interne> interne, std::uint16_t port);
  std::unique_ptr<Interne> interne_;
  std::uint16_t port_ = 0;
};

} // namespace kalvor::http
