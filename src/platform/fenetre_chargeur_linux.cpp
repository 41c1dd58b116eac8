// Loads the window module from the program's own folder on first use.
#include "platform/fenetre_operations.h"

#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace kalvor::plateforme {

namespace {

// Resolves the module's function table and remembers the outcome. A failed load returns normally
// from the lambda, so call_once counts it as done: later calls get null at once, with no retry.
const OperationsFenetre *operations() {
  static std::once_flag drapeau;
  static const OperationsFenetre *chargees = nullptr;
  std::call_once(drapeau, [] {
    std::error_code erreur;
    const auto programme =
        std::filesystem::read_symlink("/proc/self/exe", erreur);
    const auto chemin = programme.parent_path() / NOM_MODULE_FENETRE;
    // RTLD_NOW binds the module's symbols here, so a missing toolkit library fails at this point
    // rather than in a later call. The handle stays open because the table points into the module.
    void *module = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::cerr << "Module de fenêtre introuvable : " << ::dlerror() << "\n";
      return;
    }
    using Fonction = const OperationsFenetre *(*)();
    auto fonction =
        reinterpret_cast<Fonction>(::dlsym(module, SYMBOLE_OPERATIONS_FENETRE));
    if (fonction == nullptr) {
      std::cerr << "Module de fenêtre invalide : " << ::dlerror() << "\n";
      return;
    }
    chargees = fonction();
  });
  return chargees;
}

} // namespace

bool initialiserAffichage() {
  const auto *o = operations();
  return o != nullptr && o->initialiserAffichage();
}

IssueFenetre executerFenetre(const DescriptionFenetre &description) {
  const auto *o = operations();
  return o != nullptr ? o->executerFenetre(description)
                      : IssueFenetre::Impossible;
}

// Without the module the work is dropped unrun, and the caller is not told.
void posterSurFilUi(std::function<void()> travail) {
  if (const auto *o = operations()) {
    o->posterSurFilUi(std::move(travail));
  }
}

} // namespace kalvor::plateforme
