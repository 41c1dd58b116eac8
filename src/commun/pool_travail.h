// A fixed set of worker threads fed from one queue. The browser mode's "UI
// thread" is a pool of one, so UI-thread commands run one at a time, in
// arrival order, as they do on the window's event loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvor {

class PoolTravail {
public:
  explicit PoolTravail(std::size_t nombreFils) {
    for (std::size_t i = 0; i < nombreFils; ++i) {
      fils_.emplace_back([this] { boucle(); });
    }
  }
  PoolTravail(const PoolTravail &) = delete;
  PoolTravail &operator=(const PoolTravail &) = delete;

  // Work already queued still runs; then the threads end.
  ~PoolTravail() {
    {
      std::lock_guard verrou(mutex_);
      arret_ = true;
    }
    condition_.notify_all();
    for (auto &fil : fils_) {
      fil.join();
    }
  }

  void soumettre(std::function<void()> travail) {
    {
      std::lock_guard verrou(mutex_);
      file_.push_back(std::move(travail));
    }
    condition_.notify_one();
  }

private:
  void boucle() {
    while (true) {
      std::function<void()> travail;
      {
        std::unique_lock verrou(mutex_);
        condition_.wait(verrou, [this] { return arret_ || !file_.empty(); });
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

  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::function<void()>> file_;
  bool arret_ = false;
  std::vector<std::thread> fils_;
};

} // namespace kalvor
