#!/usr/bin/env bash
# Builds every raster icon from the product's SVG logo, and the PNG forms of
# the maker's pictures that the PDF library embeds (it reads no SVG). Outputs
# are committed; run again after changing any SVG named below.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
public="$racine/web/public"
source_svg="$public/medias/logos/favicon.svg"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert manquant (paquet librsvg2-bin)" >&2; exit 1; }

rendre() { rsvg-convert -w "$1" -h "$1" -o "$2" "$source_svg"; }

cp "$source_svg" "$public/favicon.svg"
for taille in 16 32 48; do rendre "$taille" "$public/favicon-${taille}x${taille}.png"; done
rendre 180 "$public/apple-touch-icon.png"
for taille in 192 256 512; do rendre "$taille" "$public/icon-${taille}.png"; done
rendre 512 "$public/medias/logos/logo-quorvane-512.png"
# Each maker picture is drawn at twice the size of its SVG canvas so it stays
# sharp when printed at its box size.
for image in logo signature cachet; do
  rsvg-convert -z 2 -o "$public/medias/fabricant/$image.png" "$public/medias/fabricant/$image.svg"
done
node "$racine/scripts/aplatir-png.mjs" "$public/medias/fabricant/"{logo,signature,cachet}.png
node "$racine/scripts/empaqueter-ico.mjs" "$public/favicon.ico" \
  "$public/favicon-16x16.png" "$public/favicon-32x32.png" "$public/favicon-48x48.png"
echo "Icônes générées dans $public"
