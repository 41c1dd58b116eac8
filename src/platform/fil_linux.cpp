#include "platform/fil.h"

#include <pthread.h>

namespace kalvor::plateforme {

namespace {
void *executer(void *travail) {
  (*static_cast<const std::function<void()> *>(travail))();
  return nullptr;
}
} // namespace

bool executerSurFilAvecPile(std::size_t tailleOctets,
                            const std::function<void()> &travail) {
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) {
    return false;
  }
  bool ok = pthread_attr_setstacksize(&attributs, tailleOctets) == 0;
  pthread_t fil{};
  // pthread takes a void*; the function outlives the thread because we join.
  ok = ok && pthread_create(&fil, &attributs, executer,
                            const_cast<std::function<void()> *>(&travail)) == 0;
  pthread_attr_destroy(&attributs);
  if (!ok) {
    return false;
  }
  return pthread_join(fil, nullptr) == 0;
}

// glibc maps a thread's stack untouched: nothing to give back.
void rendrePileInutilisee() {}

} // namespace kalvor::plateforme
