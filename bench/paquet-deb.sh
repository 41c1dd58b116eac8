#!/usr/bin/env bash
# Linux package figures: the .deb's size and the size it takes once
# installed (its control file's Installed-Size), beside the stripped
# program's. Prints figures; never fails.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${KALVOR_BUILD:-build}
if [ ! -x "$BUILD/kalvor" ]; then
  make hote >/dev/null || { echo "construction de l'hôte impossible"; exit 0; }
fi
TMP=$(mktemp -d /tmp/kalvor-bench-deb-XXXXXX)
trap 'rm -rf "$TMP"' EXIT
DEB=$(bash scripts/construire-deb.sh "$BUILD" "$TMP" 2>/dev/null | tail -1)
[ -f "$DEB" ] || { echo "paquet Debian non construit"; exit 0; }
installe=$(dpkg-deb -f "$DEB" Installed-Size)
dpkg-deb -x "$DEB" "$TMP/arbre"
printf '%s : %s octets ; installé : %s Kio ; programme allégé (fichiers embarqués compris) : %s octets\n' \
  "$(basename "$DEB")" "$(stat -c %s "$DEB")" "$installe" "$(stat -c %s "$TMP/arbre/usr/lib/kalvor/kalvor")"
