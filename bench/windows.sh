#!/usr/bin/env bash
# Windows program figures (cross-built, run under Wine): kalvor.exe and
# installer sizes, carried web files (uncompressed, zlib deflate as the
# Windows program carries them, Brotli as the Linux one does), time to
# decompress them all, start under Wine to the first answer of the bridge,
# resident memory in browser mode, and the LAN server's static request rate
# under Wine beside the Linux build's in the same run. Prints figures; never
# fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
# The program is stopped through its windows: Wine needs a display.
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a bash "$(pwd)/bench/windows.sh" "$@"
RACINE=$(pwd)
BUILD=${KALVOR_BUILD_WINDOWS:-build-windows}
if [ ! -f "$BUILD/kalvor.exe" ] || [ ! -f "$BUILD/kalvor_mesures.exe" ]; then
  make windows >/dev/null || { echo "construction Windows impossible"; exit 0; }
fi
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { echo "Wine absent"; exit 0; }
TMP=$(mktemp -d /tmp/kalvor-bench-windows-XXXXXX)
source scripts/wine-prefixe.sh
source scripts/wine-kalvor.sh
nettoyer() {
  [ -n "${KALVOR_PID:-}" ] && kill -KILL "$KALVOR_PID" 2>/dev/null
  prefixe_fermer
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

prefixe_preparer "$TMP" --neuf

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

echo "--- Serveur Wi-Fi : requêtes statiques par seconde, Windows sous Wine et Linux, même machine"
# The same standalone LAN server (same sources) built for each system, the
# same page files and the same load: 16 connections, each request on a new
# connection as phones make them (the server closes after each answer).
LINUX_LAN=${KALVOR_LAN_AUTONOME:-build/src/lan/kalvor_lan_autonome}
DUREE=${KALVOR_BENCH_DUREE:-6s}
if ! command -v wrk >/dev/null || [ ! -f "$BUILD/src/lan/kalvor_lan_autonome.exe" ]; then
  echo "wrk ou $BUILD/src/lan/kalvor_lan_autonome.exe absent : mesure ignorée"
  exit 0
fi
debit_lan() { # url -> requests/s, or nothing on any failed answer
  wrk -t2 -c16 -d"$DUREE" -H "Connection: close" "$1" 2>/dev/null |
    awk '/Non-2xx|Socket errors/ {echec = 1} /Requests\/sec/ {debit = $2} END {if (!echec) print debit}'
}
lan_mesurer() { # <name> <command...>: starts the server, prints its rate, stops it
  local nom=$1 port pid debit
  shift
  port=$(kalvor_port_libre)
  "$@" --port "$port" --web dist --donnees "$TMP/lan-$nom" >"$TMP/lan-$nom.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q KALVOR_LAN_PORT "$TMP/lan-$nom.log" && break
    sleep 0.05
  done
  debit=$(debit_lan "http://127.0.0.1:$port/index.html")
  # Ctrl+C (Wine hands SIGINT to a console program as such), then the end.
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "${debit:-}"
}
windows_debit=$(lan_mesurer windows bash scripts/wine-executer.sh "$BUILD/src/lan/kalvor_lan_autonome.exe")
linux_debit=""
[ -x "$LINUX_LAN" ] && linux_debit=$(lan_mesurer linux "$LINUX_LAN")
printf 'GET /index.html : Windows sous Wine %s req/s ; Linux %s req/s ; rapport Windows/Linux %s\n' \
  "${windows_debit:-échec}" "${linux_debit:-absent}" \
  "$(python3 -c "a=float('${windows_debit:-0}');b=float('${linux_debit:-0}');print(round(a/b,2) if a and b else 'n/a')")"
