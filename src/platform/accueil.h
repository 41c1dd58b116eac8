// What browser mode does for the person in front of the screen, beyond
// serving the page. On Windows browser mode is how the program opens: one
// instance per user, the default browser on the link, and the notice
// window until "Quitter". On Linux the desktop form is the GTK window;
// browser mode there serves machines without a display and automation, and
// greets no one.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kalvor::plateforme {

class Accueil {
public:
  // Claims this user's instance named `application`. When another instance
  // holds it, that one is asked to open the browser again and `premiere()`
  // is false.
  explicit Accueil(const std::string &application);
  Accueil(const Accueil &) = delete;
  Accueil &operator=(const Accueil &) = delete;
  ~Accueil();

  [[nodiscard]] bool premiere() const;

  // Opens the default browser on `adresse` (also when a later start asks
  // for it), then shows the notice window until the user quits or
  // `fermer` runs. False at once when this system greets no one: the
  // caller then waits for a stop signal itself.
  [[nodiscard]] bool accueillir(const std::string &adresse);

  // Ends `accueillir` from any thread.
  static void fermer();

  struct Etat;

private:
  std::unique_ptr<Etat> etat_;
};

} // namespace kalvor::plateforme
