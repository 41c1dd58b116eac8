#!/usr/bin/env bash
# The Debian package, as a Linux user gets it: built from the host build,
# lintian finds no error in it, its menu entry and AppStream description
# validate, it holds what the desktop needs; then (as root, as on CI) apt-get
# installs it, `kalvor` is on the PATH, serves its page and answers the
# bridge, the menu entry's command opens the window (under a virtual
# display) and reaches the host, and apt-get removes it all again.
# Usage: scripts/tester-deb.sh [build folder]
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath "${1:-$RACINE/build}")
TRAVAIL=$(mktemp -d /tmp/kalvor-essai-deb.XXXXXX)
KALVOR_PID=""
INSTALLE=0
nettoyer() {
  [ -z "$KALVOR_PID" ] || kill "$KALVOR_PID" 2>/dev/null || true
  if [ "$INSTALLE" = 1 ]; then
    apt-get remove -y -o DPkg::Lock::Timeout=900 kalvor >/dev/null 2>&1 || true
  fi
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() {
  echo "ÉCHEC : $*" >&2
  cat "$TRAVAIL"/*.erreurs >&2 2>/dev/null || true
  exit 1
}
IDENTIFIANT=com.kalvor.quorvane

DEB=$(bash "$RACINE/scripts/construire-deb.sh" "$BUILD" "$TRAVAIL" | tail -1)
[ -f "$DEB" ] || echec "paquet non construit"

# lintian: warnings are advice, an error fails.
lintian --tag-display-limit 0 "$DEB" >"$TRAVAIL/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$TRAVAIL/lintian.txt"; then
  cat "$TRAVAIL/lintian.txt" >&2
  echec "lintian signale des erreurs"
fi

CONTENU=$(dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|')
attendus=(
  /usr/bin/kalvor /usr/lib/kalvor/kalvor /usr/lib/kalvor/libkalvor_fenetre.so
  /usr/share/applications/$IDENTIFIANT.desktop
  /usr/share/metainfo/$IDENTIFIANT.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$IDENTIFIANT.svg
  /usr/share/doc/kalvor/copyright /usr/share/doc/kalvor/changelog.gz
)
for taille in 16 32 48 64 128 256 512; do
  attendus+=("/usr/share/icons/hicolor/${taille}x${taille}/apps/$IDENTIFIANT.png")
done
for chemin in "${attendus[@]}"; do
  grep -qxF "$chemin" <<<"$CONTENU" || echec "$chemin absent du paquet"
done
mkdir -p "$TRAVAIL/arbre"
dpkg-deb -x "$DEB" "$TRAVAIL/arbre"
for taille in 16 256 512; do
  dimensions=$(file -b "$TRAVAIL/arbre/usr/share/icons/hicolor/${taille}x${taille}/apps/$IDENTIFIANT.png")
  grep -q "$taille x $taille" <<<"$dimensions" || echec "icône ${taille} px : $dimensions"
done
ENTREE="$TRAVAIL/arbre/usr/share/applications/$IDENTIFIANT.desktop"
desktop-file-validate "$ENTREE" || echec "entrée de menu invalide"
grep -qx 'Name=KALVOR Quorvane' "$ENTREE" || echec "nom de l'entrée de menu"
grep -q "^Comment=.*club" "$ENTREE" || echec "commentaire de l'entrée de menu"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$TRAVAIL/arbre/usr/share/metainfo/$IDENTIFIANT.metainfo.xml" \
    >"$TRAVAIL/appstream.erreurs" 2>&1 || echec "métadonnées AppStream invalides"
fi
# The shipped program carries no debug information.
file -b "$TRAVAIL/arbre/usr/lib/kalvor/kalvor" | grep -q ', stripped' || echec "programme non allégé"

if [ "$(id -u)" -ne 0 ]; then
  echo "Paquet Debian : construit, lintian sans erreur, entrée de menu valide (installation non essayée : root requis) : OK"
  exit 0
fi
if dpkg-query -W -f='${Status}' kalvor 2>/dev/null | grep -q "install ok installed"; then
  echec "un paquet kalvor est déjà installé sur cette machine : essai d'installation refusé"
fi
INSTALLE=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=900 \
  --no-install-recommends "$DEB" >"$TRAVAIL/apt.erreurs" 2>&1 || echec "installation par apt-get"
[ "$(command -v kalvor)" = /usr/bin/kalvor ] || echec "kalvor absent du PATH : $(command -v kalvor || true)"
[ -f "/usr/share/applications/$IDENTIFIANT.desktop" ] || echec "entrée de menu non installée"

# Browser mode from the PATH: the link, then one bridge command.
PORT=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
JETON=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$TRAVAIL/maison" XDG_DATA_HOME="$TRAVAIL/donnees" \
  KALVOR_JETON_IPC="$JETON" kalvor --navigateur --port "$PORT" \
  >"$TRAVAIL/navigateur.sortie" 2>"$TRAVAIL/navigateur.erreurs" &
KALVOR_PID=$!
for _ in $(seq 1 200); do
  grep -q '^KALVOR_URL=' "$TRAVAIL/navigateur.sortie" && break
  kill -0 "$KALVOR_PID" 2>/dev/null || break
  sleep 0.05
done
grep -q "^KALVOR_URL=http://127.0.0.1:$PORT/" "$TRAVAIL/navigateur.sortie" || echec "kalvor installé : pas de lien"
reponse=$(curl -sS --max-time 20 -H "Authorization: Bearer $JETON" -H 'Content-Type: application/json' \
  --data-binary '{"commande":"plateforme_maj"}' "http://127.0.0.1:$PORT/__hote/commande")
[ "$reponse" = '{"ok":true,"resultat":"linux"}' ] || echec "réponse du pont : $reponse"
kill "$KALVOR_PID"
wait "$KALVOR_PID" 2>/dev/null || true
KALVOR_PID=""

# The menu entry's command opens the window (the module is found beside
# the installed program) and the page reaches the host.
COMMANDE=$(sed -n 's/^Exec=//p' "/usr/share/applications/$IDENTIFIANT.desktop")
read -r -a ARGV <<<"$COMMANDE"
sortie=$(env -u WAYLAND_DISPLAY HOME="$TRAVAIL/maison" XDG_DATA_HOME="$TRAVAIL/donnees" \
  WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 timeout 120 xvfb-run -a \
  "${ARGV[@]}" --essai-fumee "$RACINE/tests/fenetre_fumee.html" 2>&1) || true
grep -q 'KALVOR_ESSAI:ok|' <<<"$sortie" || echec "la fenêtre ne s'ouvre pas : $sortie"

apt-get remove -y -o DPkg::Lock::Timeout=900 kalvor >"$TRAVAIL/apt.erreurs" 2>&1 || echec "désinstallation"
INSTALLE=0
[ ! -e /usr/bin/kalvor ] && [ ! -e /usr/lib/kalvor ] || echec "fichiers laissés par la désinstallation"
echo "Paquet Debian ($(stat -c %s "$DEB") octets) : lintian sans erreur, entrée de menu valide, installé par apt-get, kalvor sur le PATH, fenêtre ouverte, désinstallé : OK"
