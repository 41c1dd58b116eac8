#!/usr/bin/env bash
# Windows program figures (cross-built, run under Wine): kalvor.exe and
# installer sizes, carried web files (uncompressed, zlib deflate as the
# Windows program carries them, Brotli as the Linux one does), time to
# decompress them all, start under Wine to the first answer of the bridge,
# resident memory in browser mode. Prints figures; never fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
RACINE=$(pwd)
BUILD=${KALVOR_BUILD_WINDOWS:-build-windows}
if [ ! -f "$BUILD/kalvor.exe" ] || [ ! -f "$BUILD/kalvor_mesures.exe" ]; then
  make windows >/dev/null || { echo "construction Windows impossible"; exit 0; }
fi
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { echo "Wine absent"; exit 0; }
TMP=$(mktemp -d /tmp/kalvor-bench-windows-XXXXXX)
export WINEPREFIX="$TMP/prefixe" HOME="$TMP/maison"
mkdir -p "$HOME"
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
source scripts/wine-kalvor.sh
nettoyer() {
  [ -n "${KALVOR_PID:-}" ] && kill -KILL "$KALVOR_PID" 2>/dev/null
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$TMP"
}
trap nettoyer EXIT
octets() { stat -c %s "$1" 2>/dev/null || echo 0; }
mo() { echo "scale=2; $1 / 1048576" | bc -l; }

echo "--- Tailles"
exe=$(octets "$BUILD/kalvor.exe")
printf 'kalvor.exe : %s octets (%s Mo, cible <= 8 Mo avec les fichiers embarqués)\n' "$exe" "$(mo "$exe")"
setup=$(ls "$BUILD"/KALVOR_quorvane_v*_setup.exe 2>/dev/null | head -1)
[ -n "$setup" ] && printf 'installeur %s : %s octets\n' "$(basename "$setup")" "$(octets "$setup")"
brut=$(find dist -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
deflate=$(octets "$BUILD/src/main/fichiers_embarques.bin")
brotli=$(octets build/src/main/fichiers_embarques.bin)
printf 'fichiers web : non compressés %s octets ; deflate (Windows) %s octets (%.1f %%)' \
  "$brut" "$deflate" "$(echo "100 * $deflate / $brut" | bc -l)"
[ "$brotli" != 0 ] && printf ' ; Brotli (Linux) %s octets (%.1f %%)' "$brotli" "$(echo "100 * $brotli / $brut" | bc -l)"
echo

bash scripts/wine-executer.sh wineboot --init >/dev/null 2>&1
"$WINESERVER" -w

echo "--- Décompression de tous les fichiers embarqués sous Wine (deflate)"
bash scripts/wine-executer.sh "$BUILD/kalvor_mesures.exe" decompression 2>/dev/null | tr -d '\r'

echo "--- Démarrage sous Wine jusqu'à la première réponse du pont (préfixe déjà créé)"
for essai in 1 2 3; do
  debut=$(date +%s.%N)
  kalvor_demarrer "$BUILD/kalvor.exe" "$TMP"
  reponse=""
  for _ in $(seq 1 600); do
    reponse=$(kalvor_commande '{"commande":"plateforme_maj"}' 2>/dev/null) && [ -n "$reponse" ] && break
    sleep 0.05
  done
  fin=$(date +%s.%N)
  printf 'essai %s : %.2f s (%s)\n' "$essai" "$(echo "$fin - $debut" | bc -l)" "$reponse"
  if [ "$essai" = 3 ]; then
    kalvor_get /index.html -o /dev/null -H "Authorization: Bearer $KALVOR_JETON"
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$KALVOR_PID/status" 2>/dev/null)
    echo "mémoire résidente en mode navigateur (processus Wine, page servie) : ${rss:-?} Kio (cible <= 30 Mo)"
  fi
  kalvor_arreter >/dev/null 2>&1
  KALVOR_PID=
done
