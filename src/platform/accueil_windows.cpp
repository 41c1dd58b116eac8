#include "platform/accueil.h"

#include "platform/fenetre_application_windows.h"
#include "platform/fenetre_avis.h"
#include "platform/fil.h"
#include "platform/instance_unique.h"
#include "platform/ouverture.h"
#include "platform/texte_windows.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace kalvor::plateforme {

using windows::large;
using windows::Poignee;

// The instance's mutex, and an event in the same session namespace that a
// later start sets to ask this one to open the browser again: the link
// (and its secret) never leaves the running process.
struct Accueil::Etat {
  InstanceUnique instance;
  Poignee demandeOuverture;
  Poignee arret{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread veilleur;

  explicit Etat(const std::string &application)
      : instance(application),
        demandeOuverture(::CreateEventW(
            nullptr, FALSE, FALSE,
            (L"Local\\" + large(application) + L".ouvrir").c_str())) {}
};

Accueil::Accueil(const std::string &application)
    : etat_(std::make_unique<Etat>(application)) {
  if (!etat_->instance.premiere() && etat_->demandeOuverture.valide()) {
    ::SetEvent(etat_->demandeOuverture.get());
  }
}

Accueil::~Accueil() {
  if (etat_->veilleur.joinable()) {
    ::SetEvent(etat_->arret.get());
    etat_->veilleur.join();
  }
}

bool Accueil::premiere() const { return etat_->instance.premiere(); }

namespace {
bool ouvrirNavigateur(const std::string &adresse) {
  auto ouverture = ouvrirAvecProgrammeHabituel(adresse);
  if (!ouverture.ok()) {
    std::cerr << "Navigateur impossible à ouvrir : " << ouverture.erreur()
              << "\n";
  }
  return ouverture.ok();
}
} // namespace

bool Accueil::accueillir(const std::string &adresse) {
  Etat *e = etat_.get();
  if (e->demandeOuverture.valide() && !e->veilleur.joinable()) {
    e->veilleur = std::thread([e, adresse] {
      rendrePileInutilisee();
      const HANDLE attentes[] = {e->demandeOuverture.get(), e->arret.get()};
      while (::WaitForMultipleObjects(2, attentes, FALSE, INFINITE) ==
             WAIT_OBJECT_0) {
        if (windows::amenerFenetreApplicationDevant()) {
          std::cerr << "Fenêtre de l'application ramenée au premier plan."
                    << std::endl;
        } else {
          (void)ouvrirNavigateur(adresse);
        }
      }
    });
  }
  // The program's own window first; closing it ends the program, as
  // "Quitter" does.
  if (windows::executerFenetreApplication(adresse, "KALVOR Quorvane") ==
      windows::IssueFenetreApplication::Fermee) {
    return true;
  }
  std::cout << "Ouvrez cette adresse dans votre navigateur si elle ne s'est "
               "pas ouverte d'elle-même."
            << std::endl;
  const bool ouvert = ouvrirNavigateur(adresse);
  DescriptionAvis avis;
  avis.titre = "KALVOR Quorvane";
  avis.message = messageAvis(ouvert);
  avis.ouvrir = [adresse] { (void)ouvrirNavigateur(adresse); };
  avis.quitter = [] {};
  avis.lien = adresse;
  // Without a window station the console line printed before stays the
  // only notice; the program then runs until a stop signal.
  return executerAvis(avis);
}

void Accueil::fermer() {
  windows::fermerFenetreApplication();
  fermerAvis();
}

} // namespace kalvor::plateforme
