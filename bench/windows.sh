#!/usr/bin/env bash
# Windows program figures (cross-built, run under Wine): the shipped
# kalvor.exe (stripped; its debug information apart) and installer sizes, carried web files (uncompressed, zlib deflate as the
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
debogage=$(octets "$BUILD/kalvor.exe.debug")
printf 'kalvor.exe livré (fichiers embarqués compris, sans informations de débogage) : %s octets (%s Mo, cible <= 5 Mo)\n' "$exe" "$(mo "$exe")"
printf 'informations de débogage à part (kalvor.exe.debug, non livré) : %s octets (%s Mo)\n' "$debogage" "$(mo "$debogage")"
setup=$(ls "$BUILD"/KALVOR_quorvane_v*_setup.exe 2>/dev/null | head -1)
[ -n "$setup" ] && printf 'installeur %s : %s octets (%s Mo)\n' "$(basename "$setup")" "$(octets "$setup")" "$(mo "$(octets "$setup")")"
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
    # The page, then the files it names, fetched side by side as a
    # browser does (each one may start a worker of the bridge).
    kalvor_get /index.html -o "$TMP/index.html" -H "Authorization: Bearer $KALVOR_JETON"
    fichiers=()
    for chemin in $(grep -oE '(src|href)="/[^"]+"' "$TMP/index.html" | sed -E 's/^(src|href)="//; s/"$//' | sort -u); do
      fichiers+=(-o /dev/null "http://127.0.0.1:$KALVOR_PORT$chemin")
    done
    [ ${#fichiers[@]} -gt 0 ] && curl -s --max-time 20 --parallel --parallel-max 6 "${fichiers[@]}" >/dev/null 2>&1
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$KALVOR_PID/status" 2>/dev/null)
    fils=$(awk '/Threads/ {print $2}' "/proc/$KALVOR_PID/status" 2>/dev/null)
    echo "mémoire résidente en mode navigateur (processus Wine entier : programme, DLL et bibliothèques de Wine ; page et ses $((${#fichiers[@]} / 3)) fichiers servis, une commande du pont répondue) : ${rss:-?} Kio, ${fils:-?} fils (cible <= 30 Mo)"
  fi
  kalvor_arreter >/dev/null 2>&1
  KALVOR_PID=
done

echo "--- Serveur Wi-Fi : requêtes statiques par seconde, Windows sous Wine et Linux, même machine"
# The same standalone LAN server (same sources) built for each system, the
# same page files and the same load: 16 connections, each request on a new
# connection ("Connection: close"), then the same connections kept from one
# request to the next, as a phone's browser keeps them.
LINUX_LAN=${KALVOR_LAN_AUTONOME:-build/src/lan/kalvor_lan_autonome}
DUREE=${KALVOR_BENCH_DUREE:-6s}
if ! command -v wrk >/dev/null || [ ! -f "$BUILD/src/lan/kalvor_lan_autonome.exe" ]; then
  echo "wrk ou $BUILD/src/lan/kalvor_lan_autonome.exe absent : mesure ignorée"
  exit 0
fi
debit_lan() { # url Connection-header -> requests/s, or nothing on any failed answer
  wrk -t2 -c16 -d"$DUREE" -H "Connection: $2" "$1" 2>/dev/null |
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
  # Two words, "-" for a failed run, so that the reader keeps their order.
  local close garde
  close=$(debit_lan "http://127.0.0.1:$port/index.html" close)
  garde=$(debit_lan "http://127.0.0.1:$port/index.html" keep-alive)
  debit="${close:--} ${garde:--}"
  # Ctrl+C (Wine hands SIGINT to a console program as such), then the end.
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "${debit:-}"
}
read -r windows_close windows_garde < <(lan_mesurer windows bash scripts/wine-executer.sh "$BUILD/src/lan/kalvor_lan_autonome.exe")
linux_close=""
linux_garde=""
[ -x "$LINUX_LAN" ] && read -r linux_close linux_garde < <(lan_mesurer linux "$LINUX_LAN")
for mode in close garde; do
  w="windows_$mode"
  l="linux_$mode"
  printf 'GET /index.html (%s) : Windows sous Wine %s req/s ; Linux %s req/s ; rapport Windows/Linux %s\n' \
    "$([ $mode = close ] && echo 'Connection: close' || echo 'connexions gardées')" \
    "${!w:-échec}" "${!l:-absent}" \
    "$(python3 -c "
try: print(round(float('${!w:-0}') / float('${!l:-0}'), 2))
except (ValueError, ZeroDivisionError): print('n/a')")"
done
