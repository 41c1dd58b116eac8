// Worker threads fed from one queue, started on demand up to a fixed count:
// a thread is started when work is queued and none waits idle, so a pool
// that is never asked runs none. The browser mode's "UI thread" is a pool
// of one, so UI-thread commands run one at a time, in arrival order, as
// they do on the window's event loop.
#pragma once

#include "commun/verrous.h"
#include "platform/fil.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvor {

class PoolTravail {
public:
  explicit PoolTravail(std::size_t filsMax) : filsMax_(filsMax) {}
  PoolTravail(const PoolTravail &) = delete;
  PoolTravail &operator=(const PoolTravail &) = delete;

  // Work already queued still runs; then the threads end.
  ~PoolTravail() {
    std::vector<std::thread> fils;
    {
      Verrou verrou(mutex_);
      arret_ = true;
      fils.swap(fils_);
    }
    condition_.notify_all();
    for (auto &fil : fils) {
      fil.join();
    }
  }

  void soumettre(std::function<void()> travail) {
    {
      Verrou verrou(mutex_);
      file_.push_back(std::move(travail));
      if (file_.size() > enAttente_ && fils_.size() < filsMax_) {
        try {
          fils_.emplace_back([this] { boucle(); });
        } catch (const std::system_error &) {
          // No thread to be had now: the work waits for a running worker,
          // or for the next submission to start one.
        }
      }
    }
    condition_.notify_one();
  }

  // Threads started so far (tests).
  [[nodiscard]] std::size_t filsDemarres() {
    Verrou verrou(mutex_);
    return fils_.size();
  }

private:
  void boucle() {
    plateforme::rendrePileInutilisee();
    while (true) {
      std::function<void()> travail;
      {
        Verrou verrou(mutex_);
        ++enAttente_;
        while (!arret_ && file_.empty()) {
          verrou.attendre(condition_);
        }
        --enAttente_;
        if (file_.empty()) {
          return;
        }
        travail = std::move(file_.front());
        file_.pop_front();
      }
      // An exception must not end a worker; the dispatcher already turns
      // command exceptions into rejections, this is the last guard.
      try {
        travail();
      } catch (...) {
      }
    }
  }

  const std::size_t filsMax_;
  Mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::function<void()>> file_ GUARDED_BY(mutex_);
  // Workers blocked waiting for work: each takes one queued item.
  std::size_t enAttente_ GUARDED_BY(mutex_) = 0;
  bool arret_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> fils_ GUARDED_BY(mutex_);
};

} // namespace kalvor
