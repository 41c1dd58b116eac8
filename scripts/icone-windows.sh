#!/usr/bin/env bash
# The Windows program's and installer's icon: the product's SVG logo drawn
# at every size Windows shows (16 px in lists to 256 px in large tiles),
# packed into one .ico.
# Usage: scripts/icone-windows.sh <logo.svg> <output.ico>
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
LOGO=$1
SORTIE=$2
TRAVAIL=$(mktemp -d /tmp/kalvor-icone.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
images=()
for taille in 16 20 24 32 40 48 64 128 256; do
  rsvg-convert -w "$taille" -h "$taille" -o "$TRAVAIL/$taille.png" "$LOGO"
  images+=("$TRAVAIL/$taille.png")
done
mkdir -p "$(dirname "$SORTIE")"
node "$RACINE/scripts/empaqueter-ico.mjs" "$SORTIE" "${images[@]}"
