/*
 * Runs one GTK window around a WebKit view and offers it to the loader as a table of three
 * functions. The main function claims the instance, builds the web context, script channel and
 * window, then blocks in the GTK loop. During that loop the page's files come through the custom
 * scheme handler, while its calls arrive as script messages and are answered by running a script
 * in the page. Callbacks borrow the caller's description and a window record on the main
 * function's stack, so both must stay alive until the loop ends.
 */
#include "commun/application.h"
#include "platform/fenetre_operations.h"
#include "platform/instance_fenetre_linux.h"

#include <cstdio>
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <iostream>
#include <memory>
#include <optional>
#include <webkit2/webkit2.h>

namespace kalvor::plateforme {

namespace {

// Owner of one GObject reference.
template <typename T> class ObjetG {
public:
  // Takes over the caller's reference without adding one, so pass a pointer whose reference you
  // own.
  explicit ObjetG(T *objet = nullptr) : objet_(objet) {}
  // The source is left null, so its destructor does not release the same reference twice.
  ObjetG(ObjetG &&autre) noexcept : objet_(autre.objet_) {
    autre.objet_ = nullptr;
  }
  ObjetG &operator=(ObjetG &&) = delete;
  ObjetG(const ObjetG &) = delete;
  ObjetG &operator=(const ObjetG &) = delete;
  ~ObjetG() {
    if (objet_ != nullptr) {
      g_object_unref(objet_);
    }
  }
  [[nodiscard]] T *get() const { return objet_; }

private:
  T *objet_;
};

// Borrowed pointers, valid while executerFenetreGtk is in its loop; nothing here is released
// through them.
struct Fenetre {
  const DescriptionFenetre *description = nullptr;
  WebKitWebView *vue = nullptr;
  GtkWidget *fenetre = nullptr;
};

// One window per process: the UI-thread helpers reach it from here. Only
// touched on the UI thread.
Fenetre *fenetreActive = nullptr;

// Answers one request for the page's scheme by asking the description for the path. An unknown
// path finishes the request with a not-found error; a known one is sent as a stream with its
// length and type. Each branch must finish the request, or the page would keep waiting.
void repondreSchema(WebKitURISchemeRequest *requete, gpointer donnees) {
  const auto *description = static_cast<const DescriptionFenetre *>(donnees);
  const char *chemin = webkit_uri_scheme_request_get_path(requete);
  auto ressource = description->servir(chemin != nullptr ? chemin : "/");
  if (!ressource) {
    GError *erreur =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
    webkit_uri_scheme_request_finish_error(requete, erreur);
    g_error_free(erreur);
    return;
  }
  // The bytes move to the heap because WebKit may read the stream after this function returns. The
  // GBytes deletes the string with its last reference; the stream holds its own, so dropping ours
  // below is fine.
  auto *contenu = new std::string(std::move(ressource->octets));
  GBytes *octets = g_bytes_new_with_free_func(
      contenu->data(), contenu->size(),
      [](gpointer p) { delete static_cast<std::string *>(p); }, contenu);
  ObjetG<GInputStream> flux(g_memory_input_stream_new_from_bytes(octets));
  const auto taille = static_cast<gint64>(g_bytes_get_size(octets));
  g_bytes_unref(octets);
  ObjetG<WebKitURISchemeResponse> reponse(
      webkit_uri_scheme_response_new(flux.get(), taille));
  webkit_uri_scheme_response_set_content_type(reponse.get(),
                                              ressource->type.c_str());
  webkit_uri_scheme_response_set_status(reponse.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(requete, reponse.get());
}

// WebKit's script message channel carries the calls: each message is the
// call's number, a line feed and the call's text; the answer comes back as
// `window.__kalvorReponse(number, answer)`, the answer text being JSON and
// so a JavaScript expression. The page keeps the pending promises.
constexpr const char *CANAL = "kalvorHote";
// A call number is the page's counter: digits only, so that it can be
// written back into a script as it came.
constexpr std::size_t CHIFFRES_NUMERO_APPEL_MAX = 15;

// Builds the script that gives the page `invoke`. The promise is stored under its number before
// the message is posted, so an answer finds it; if posting throws, the entry is removed and the
// promise rejected. A first call invoke("x") posts "1", a line feed, then
// {"commande":"x","arguments":{}}. An answer with a true `ok` resolves with `resultat`, otherwise
// the promise rejects with `erreur`; an unknown number is ignored.
std::string scriptPont() {
  return std::string(
             "(function(){if(window.__KALVOR_HOTE__)return;var n=0,p=new "
             "Map();Object.defineProperty(window,\"__kalvorReponse\",{value:"
             "function(id,x){var e=p.get(id);if(!e)return;p.delete(id);"
             "if(x&&x.ok)e[0](x.resultat);else e[1](x&&x.erreur)}});function "
             "invoke(c,a){return new Promise(function(r,j){var id=++n;p.set("
             "id,[r,j]);try{window.webkit.messageHandlers.") +
         CANAL +
         ".postMessage(id+\"\\n\"+JSON.stringify({commande:String(c),"
         "arguments:a===undefined?{}:a}))}catch(e){p.delete(id);j(\"Pont de "
         "l'hôte indisponible : \"+e.message)}})}Object.defineProperty("
         "window,\"__KALVOR_HOTE__\",{value:Object.freeze({invoke:invoke})})"
         "})();";
}

void executerScriptPage(const std::string &script);

// Splits a page message into number and text, and hands the text to the description with a
// callback that sends the answer back under the same number.
void messageRecu(WebKitUserContentManager *, WebKitJavascriptResult *resultat,
                 gpointer donnees) {
  const auto *description = static_cast<const DescriptionFenetre *>(donnees);
  JSCValue *valeur = webkit_javascript_result_get_js_value(resultat);
  if (!jsc_value_is_string(valeur)) {
    return;
  }
  char *texte = jsc_value_to_string(valeur);
  std::string message(texte);
  g_free(texte);
  const std::size_t saut = message.find('\n');
  // The first non-digit must be the line feed itself. For "12\n{}" both positions are 2 and the
  // message passes; for "1a\n{}" the non-digit is at 1 and the line feed at 2, so it is dropped.
  // This matters because the number is pasted into a script below.
  if (saut == 0 || saut == std::string::npos ||
      saut > CHIFFRES_NUMERO_APPEL_MAX ||
      message.find_first_not_of("0123456789") != saut) {
    return; // not from our script: nobody waits for an answer
  }
  std::string numero = message.substr(0, saut);
  // The callback owns its copy of the number, so it does not depend on this function's locals when
  // the answer comes later.
  description->recevoir(message.substr(saut + 1),
                        [numero = std::move(numero)](std::string reponse) {
                          executerScriptPage("window.__kalvorReponse(" +
                                             numero + "," + reponse + ");");
                        });
}

// The page stays on its own scheme: any other navigation is refused (links
// to the outside go through the host's link command).
gboolean deciderPolitique(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer donnees) {
  const auto *description = static_cast<const DescriptionFenetre *>(donnees);
  // A response decision carries no navigation action, so it must leave before the cast below.
  // FALSE leaves the choice to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return FALSE;
  }
  auto *navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest *requete = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(requete);
  // The colon is part of the prefix, so a scheme "abc" does not let "abcd:" through.
  const std::string prefixe = description->schema + ":";
  // New windows are refused whatever their address, even on the page's own scheme. TRUE tells
  // WebKit the decision has been made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      (uri.compare(0, prefixe.size(), prefixe) != 0 && uri != "about:blank")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Lets the page end the run through its title: when the title starts with the configured prefix,
// it is printed to standard output and the window is closed. Without a prefix, title changes do
// nothing here.
void titreChange(GObject *, GParamSpec *, gpointer donnees) {
  const auto *description = static_cast<const DescriptionFenetre *>(donnees);
  if (!description->prefixeTitreFin || fenetreActive == nullptr) {
    return;
  }
  const char *titre = webkit_web_view_get_title(fenetreActive->vue);
  const std::string &prefixe = *description->prefixeTitreFin;
  // A title shorter than the prefix is safe to cut: substr clamps the length, and the comparison
  // then fails.
  if (titre == nullptr ||
      std::string_view(titre).substr(0, prefixe.size()) != prefixe) {
    return;
  }
  std::cout << titre << std::endl;
  // Destroying the window emits "destroy", which quits the loop and lets executerFenetreGtk
  // return.
  gtk_widget_destroy(fenetreActive->fenetre);
}

// Raises, shows and focuses the window for a later start. On X11 the
// request carries the server's current time, which window managers accept
// as a user's wish rather than focus stealing.
void presenter(GtkWidget *fenetre) {
  // This value stays when the window has no GDK window yet or does not run on X11.
  guint32 instant = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow *fenetreGdk = gtk_widget_get_window(fenetre);
  if (fenetreGdk != nullptr && GDK_IS_X11_WINDOW(fenetreGdk)) {
    instant = gdk_x11_get_server_time(fenetreGdk);
  }
#endif
  gtk_window_present_with_time(GTK_WINDOW(fenetre), instant);
}

// State shared by the listener callback and the destroy handler. `fenetre` turns null once the
// window is destroyed, and `source` is non-zero while the listener is attached to the loop.
struct Appels {
  const InstanceFenetre *instance;
  GtkWidget *fenetre;
  guint source = 0;
};

// Runs when another start connects to the listening descriptor; the window is presented from the
// callback given to repondreAppels.
gboolean appelRecu(gint, GIOCondition, gpointer donnees) {
  auto *appels = static_cast<Appels *>(donnees);
  if (appels->fenetre == nullptr) {
    // GLib removes the source on this return, so the number is cleared to keep the code after the
    // loop from removing it a second time.
    appels->source = 0;
    return G_SOURCE_REMOVE; // closing: the caller is told nothing answered
  }
  appels->instance->repondreAppels([appels] { presenter(appels->fenetre); });
  return G_SOURCE_CONTINUE;
}

void fenetreDetruite(GtkWidget *, gpointer donnees) {
  static_cast<Appels *>(donnees)->fenetre = nullptr;
}

// The icon the Debian package installs in the hicolor theme, under the
// application's identifier: the window shows it where the desktop does not
// take it from the menu entry.
constexpr const char *NOM_ICONE = application::IDENTIFIANT.data();

// gtk_init_check reports an unreachable display as false, where gtk_init would end the process.
bool initialiserGtk() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return false;
  }
  gtk_window_set_default_icon_name(NOM_ICONE);
  return true;
}

// Blocks until the window is closed, then gives Fermee. Steps that fail before the window exists
// return early, and the owners declared so far release what they hold.
IssueFenetre executerFenetreGtk(const DescriptionFenetre &description) {
  // Claimed before the web engine starts: a second engine on the same
  // storage folder would fight the first one over its files.
  std::optional<InstanceFenetre> instance;
  // An empty key skips the claim, so several such windows can run side by side. The claim is
  // declared before the web objects and so is destroyed after them.
  if (!description.cleInstance.empty()) {
    instance.emplace(description.cleInstance);
    if (instance->issue() == IssueRevendication::AutreAppelee) {
      return IssueFenetre::DejaOuverte;
    }
    if (instance->issue() == IssueRevendication::AutreMuette) {
      std::cerr << "Une autre fenêtre de l'application est ouverte sur ces "
                   "données mais ne répond pas.\n";
      return IssueFenetre::Impossible;
    }
  }
  const std::string donnees = description.dossierDonnees.string();
  const std::string cache = description.dossierCache.string();
  ObjetG<WebKitWebsiteDataManager> gestionnaire(webkit_website_data_manager_new(
      "base-data-directory", donnees.c_str(), "base-cache-directory",
      cache.c_str(), nullptr));
  ObjetG<WebKitWebContext> contexte(
      webkit_web_context_new_with_website_data_manager(gestionnaire.get()));
  if (contexte.get() == nullptr) {
    return IssueFenetre::Impossible;
  }
  webkit_web_context_register_uri_scheme(
      contexte.get(), description.schema.c_str(), repondreSchema,
      const_cast<DescriptionFenetre *>(&description), nullptr);
  WebKitSecurityManager *securite =
      webkit_web_context_get_security_manager(contexte.get());
  // Secure: the page gets IndexedDB and Web Crypto as on https.
  webkit_security_manager_register_uri_scheme_as_secure(
      securite, description.schema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      securite, description.schema.c_str());

  ObjetG<WebKitUserContentManager> contenus(webkit_user_content_manager_new());
  // A user script is a boxed value with its own reference count.
  WebKitUserScript *script = webkit_user_script_new(
      scriptPont().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenus.get(), script);
  webkit_user_script_unref(script);
  // The signal detail limits the handler to this channel. It is connected before the channel is
  // registered, so no message can arrive without a receiver.
  const std::string signal = std::string("script-message-received::") + CANAL;
  g_signal_connect(contenus.get(), signal.c_str(), G_CALLBACK(messageRecu),
                   const_cast<DescriptionFenetre *>(&description));
  if (!webkit_user_content_manager_register_script_message_handler(
          contenus.get(), CANAL)) {
    return IssueFenetre::Impossible;
  }

  GtkWidget *fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fenetre), description.titre.c_str());
  gtk_window_set_default_size(GTK_WINDOW(fenetre), description.largeur,
                              description.hauteur);
  // GDK_HINT_MIN_SIZE makes GTK read just the two minimum fields; the others stay zero and unused.
  GdkGeometry geometrie{};
  geometrie.min_width = description.largeurMin;
  geometrie.min_height = description.hauteurMin;
  gtk_window_set_geometry_hints(GTK_WINDOW(fenetre), nullptr, &geometrie,
                                GDK_HINT_MIN_SIZE);
  // The context and content manager are construct-only properties, so they have to be given here
  // and cannot be set later.
  auto *vue = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte.get(),
                   "user-content-manager", contenus.get(), nullptr));
  // The container takes the view's floating reference, so the view goes with the window and needs
  // no ObjetG.
  gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(vue));
  g_signal_connect(vue, "decide-policy", G_CALLBACK(deciderPolitique),
                   const_cast<DescriptionFenetre *>(&description));
  g_signal_connect(vue, "notify::title", G_CALLBACK(titreChange),
                   const_cast<DescriptionFenetre *>(&description));
  g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // Set before the load starts, so the title handler and script helper find the window as soon as
  // the page runs.
  Fenetre active{&description, vue, fenetre};
  fenetreActive = &active;
  const std::string depart =
      description.schema + "://app/" + description.pageDepart;
  webkit_web_view_load_uri(vue, depart.c_str());
  gtk_widget_show_all(fenetre);
  Appels appels{instance ? &*instance : nullptr, fenetre};
  // This second destroy handler runs after gtk_main_quit, which just marks the loop to stop. A
  // call dispatched afterwards therefore sees the null window and does not present a destroyed
  // one.
  if (instance && instance->ecouteur() >= 0) {
    g_signal_connect(fenetre, "destroy", G_CALLBACK(fenetreDetruite), &appels);
    appels.source =
        g_unix_fd_add(instance->ecouteur(), G_IO_IN, appelRecu, &appels);
  }
  gtk_main();
  // The source points at `appels` on this stack, so it must be gone before returning.
  if (appels.source != 0) {
    g_source_remove(appels.source);
  }
  // `active` is about to go out of scope; with null here, a late script or title change does
  // nothing.
  fenetreActive = nullptr;
  return IssueFenetre::Fermee;
}

// Runs the work at once if the calling thread owns the default main context, otherwise queues it
// for the loop. The function lives on the heap until GLib calls the last lambda, which deletes it.
void posterSurFilUiGtk(std::function<void()> travail) {
  auto *tache = new std::function<void()>(std::move(travail));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()> *>(p))();
        // Makes the source fire once; continuing would run the work again on each loop turn.
        return G_SOURCE_REMOVE;
      },
      tache,
      [](gpointer p) { delete static_cast<std::function<void()> *>(p); });
}

// Runs a script in the page, or drops it when no window is open. No completion callback is given,
// so results and script errors are not reported.
void executerScriptPage(const std::string &script) {
  if (fenetreActive == nullptr) {
    return;
  }
  webkit_web_view_evaluate_javascript(
      fenetreActive->vue, script.c_str(), static_cast<gssize>(script.size()),
      nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

} // namespace kalvor::plateforme

// C linkage keeps the name unmangled and default visibility exports it, so the loader's dlsym can
// find it under SYMBOLE_OPERATIONS_FENETRE. Renaming it means changing that constant too.
extern "C" __attribute__((visibility("default")))
const kalvor::plateforme::OperationsFenetre *
kalvor_operations_fenetre() {
  // Entries are matched to the struct's fields by position. The table is static, so the returned
  // pointer stays valid while the module is loaded.
  static const kalvor::plateforme::OperationsFenetre operations{
      kalvor::plateforme::initialiserGtk,
      kalvor::plateforme::executerFenetreGtk,
      kalvor::plateforme::posterSurFilUiGtk};
  return &operations;
}
