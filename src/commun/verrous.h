// Mutexes the compiler checks: members say which mutex guards them and
// functions which mutex they expect held, and clang's thread-safety
// analysis (-Wthread-safety, the `build-analyse` build of `make lint`)
// refuses an access without it. Other compilers see plain mutexes.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define KALVOR_ANALYSE_VERROUS(x) __attribute__((x))
#else
#define KALVOR_ANALYSE_VERROUS(x)
#endif

#define CAPABILITY(x) KALVOR_ANALYSE_VERROUS(capability(x))
#define SCOPED_CAPABILITY KALVOR_ANALYSE_VERROUS(scoped_lockable)
#define GUARDED_BY(x) KALVOR_ANALYSE_VERROUS(guarded_by(x))
#define PT_GUARDED_BY(x) KALVOR_ANALYSE_VERROUS(pt_guarded_by(x))
#define REQUIRES(...) KALVOR_ANALYSE_VERROUS(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KALVOR_ANALYSE_VERROUS(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KALVOR_ANALYSE_VERROUS(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...)                                                       \
  KALVOR_ANALYSE_VERROUS(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) KALVOR_ANALYSE_VERROUS(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) KALVOR_ANALYSE_VERROUS(lock_returned(x))
#define ASSERT_CAPABILITY(x) KALVOR_ANALYSE_VERROUS(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS                                              \
  KALVOR_ANALYSE_VERROUS(no_thread_safety_analysis)

namespace kalvor {

// std::mutex with its capability declared.
class CAPABILITY("mutex") Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  void lock() ACQUIRE() { natif_.lock(); }
  void unlock() RELEASE() { natif_.unlock(); }
  [[nodiscard]] bool try_lock() TRY_ACQUIRE(true) { return natif_.try_lock(); }

private:
  friend class Verrou;
  std::mutex natif_;
};

// Holds a Mutex for its scope, as std::lock_guard, and lets a condition
// variable release it while waiting.
class SCOPED_CAPABILITY Verrou {
public:
  explicit Verrou(Mutex &mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  // Takes over a Mutex already held (after a successful try_lock).
  Verrou(Mutex &mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~Verrou() RELEASE() { mutex_.unlock(); }
  Verrou(const Verrou &) = delete;
  Verrou &operator=(const Verrou &) = delete;

  // Waits for a notification: the mutex is released meanwhile and held
  // again on return, as std::condition_variable::wait does. Callers loop
  // on their condition (spurious wake-ups).
  void attendre(std::condition_variable &condition) {
    std::unique_lock<std::mutex> natif(mutex_.natif_, std::adopt_lock);
    condition.wait(natif);
    natif.release();
  }

private:
  Mutex &mutex_;
};

} // namespace kalvor
