#!/usr/bin/env bash
# Update download-verify of a 100 MB package from a loopback HTTPS server
# (certificate made here, trusted only for this run): the host's path
# (curl child + streamed SHA-256) against curl alone writing the same file,
# and the host's peak memory. Prints figures; never fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${KALVOR_BUILD:-build}
if [ ! -x "$BUILD/kalvor_mesures" ]; then
  make hote >/dev/null || { echo "construction de l'hôte impossible"; exit 0; }
fi
TMP=$(mktemp -d /tmp/kalvor-bench-maj-XXXXXX)
SERVEUR_PID=""
nettoyer() {
  [ -n "$SERVEUR_PID" ] && kill "$SERVEUR_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap nettoyer EXIT

bash tests/maj-essai/certificat-essai.sh "$TMP/tls"
mkdir -p "$TMP/servi" "$TMP/hote" "$TMP/curl"
{ printf '!<arch>\n'; head -c $((100 * 1024 * 1024 - 8)) /dev/urandom; } >"$TMP/servi/paquet.deb"
EMPREINTE=$(sha256sum "$TMP/servi/paquet.deb" | cut -c1-64)
node bench/serveur-maj-essai.mjs "$TMP/servi" "$TMP/tls/serveur.pem" "$TMP/tls/serveur.key" \
  >"$TMP/serveur.txt" 2>&1 &
SERVEUR_PID=$!
for _ in $(seq 1 100); do
  grep -q '^PORT=' "$TMP/serveur.txt" 2>/dev/null && break
  sleep 0.05
done
PORT=$(sed -n 's/^PORT=//p' "$TMP/serveur.txt")
[ -n "$PORT" ] || { echo "serveur de test absent :"; cat "$TMP/serveur.txt"; exit 0; }
URL="https://127.0.0.1:$PORT/paquet.deb"

echo "--- Téléchargement vérifié de 100 Mo en HTTPS local (cible : débit >= 0.8 x curl seul, pic <= 40 Mo)"
t_curl=()
t_hote=()
for i in 1 2 3; do
  rm -f "$TMP/curl/paquet.deb" "$TMP/hote/"*
  debut=$(date +%s.%N)
  curl --fail --silent --show-error --cacert "$TMP/tls/autorite.pem" -o "$TMP/curl/paquet.deb" "$URL" ||
    echo "curl seul en échec"
  fin=$(date +%s.%N)
  t_curl+=("$(echo "$fin - $debut" | bc -l)")
  ligne=$(/usr/bin/time -f 'pic_processus_kio=%M' "$BUILD/kalvor_mesures" telechargement "$URL" \
    "$EMPREINTE" "$TMP/tls/autorite.pem" "$TMP/hote" 2>&1 | tr '\n' ' ')
  echo "essai $i : $ligne"
  t_hote+=("$(sed -n 's/.*duree_s=\([0-9.e-]*\).*/\1/p' <<<"$ligne")")
done
mediane() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
mc=$(mediane "${t_curl[@]}")
mh=$(mediane "${t_hote[@]}")
if [ -n "$mh" ]; then
  printf 'curl seul : %.3f s ; hôte (téléchargement + SHA-256) : %.3f s ; rapport débit hôte/curl : %.2f\n' \
    "$mc" "$mh" "$(echo "$mc / $mh" | bc -l)"
fi
echo "(pic_hote_kio : mémoire du processus hôte ; pic_processus_kio : le plus grand de l'hôte et de son curl)"
echo "(chemin navigateur : bench/maj-navigateur.bench.ts)"
