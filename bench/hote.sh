#!/usr/bin/env bash
# Host figures: SHA-256 against sha256sum, start-up to the first bridge
# round trip under Xvfb, decompression of the carried files, resident
# memory in browser mode. Prints figures; never fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${KALVOR_BUILD:-build}
if [ ! -x "$BUILD/kalvor" ] || [ ! -x "$BUILD/kalvor_mesures" ]; then
  make hote >/dev/null || { echo "construction de l'hôte impossible"; exit 0; }
fi
TMP=$(mktemp -d /tmp/kalvor-bench-XXXXXX)
XVFB_PID=""
HOTE_PID=""
nettoyer() {
  [ -n "$HOTE_PID" ] && kill "$HOTE_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap nettoyer EXIT

echo "--- SHA-256, 256 MiB"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$TMP/donnees.bin"
cat "$TMP/donnees.bin" >/dev/null
debut=$(date +%s.%N)
reference=$(sha256sum "$TMP/donnees.bin" | cut -c1-64)
fin=$(date +%s.%N)
t_ref=$(echo "$fin - $debut" | bc -l)
read -r empreinte t_hote < <("$BUILD/kalvor_mesures" sha256 "$TMP/donnees.bin")
[ "$empreinte" = "$reference" ] && accord=oui || accord=NON
printf 'sha256sum : %.3f s ; hôte : %.3f s ; rapport débit hôte/sha256sum : %.2f (cible >= 0.4) ; empreintes identiques : %s\n' \
  "$t_ref" "$t_hote" "$(echo "$t_ref / $t_hote" | bc -l)" "$accord"
rm -f "$TMP/donnees.bin"

echo "--- Décompression des fichiers embarqués (cible <= 30 ms)"
"$BUILD/kalvor_mesures" decompression

echo "--- Démarrage sous Xvfb jusqu'au premier aller-retour du pont (cible <= 1.5 s)"
cat >"$TMP/page.html" <<'HTML'
<!doctype html><html><head><meta charset="UTF-8" /><title>b</title></head><body><script>
window.__KALVOR_HOTE__.invoke('ouvrir_url_externe', { url: 'x' }).then(
  () => (document.title = 'KALVOR_ESSAI:ok'),
  () => (document.title = 'KALVOR_ESSAI:ok'));
</script></body></html>
HTML
ECRAN=":$((90 + RANDOM % 400))"
Xvfb "$ECRAN" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
sleep 1
durees=()
for i in 1 2 3 4 5; do
  rm -f "$TMP/essai.txt"
  debut=$(date +%s%N)
  env -u WAYLAND_DISPLAY DISPLAY="$ECRAN" HOME="$TMP" XDG_DATA_HOME="$TMP/donnees" \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
    timeout 60 "$BUILD/kalvor" --essai-fumee "$TMP/page.html" >"$TMP/essai.txt" 2>/dev/null &
  ESSAI_PID=$!
  # The page's answer is the first line the program prints.
  fin=""
  for _ in $(seq 1 6000); do
    if grep -q KALVOR_ESSAI:ok "$TMP/essai.txt" 2>/dev/null; then
      fin=$(date +%s%N)
      break
    fi
    kill -0 "$ESSAI_PID" 2>/dev/null || break
    sleep 0.005
  done
  wait "$ESSAI_PID" 2>/dev/null
  if [ -n "$fin" ]; then
    durees+=($(((fin - debut) / 1000000)))
  else
    echo "essai $i : pas d'aller-retour"
  fi
done
kill "$XVFB_PID" 2>/dev/null
XVFB_PID=""
if [ ${#durees[@]} -gt 0 ]; then
  triees=($(printf '%s\n' "${durees[@]}" | sort -n))
  echo "durées (ms) : ${durees[*]} ; médiane : ${triees[$((${#triees[@]} / 2))]} ms"
fi

echo "--- Mémoire résidente en mode navigateur (cible <= 30 Mo)"
PORT=$((49000 + RANDOM % 5000))
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$TMP" XDG_DATA_HOME="$TMP/donnees" \
  "$BUILD/kalvor" --navigateur --port "$PORT" >"$TMP/sortie.txt" 2>&1 &
HOTE_PID=$!
for _ in $(seq 1 100); do
  grep -q KALVOR_URL "$TMP/sortie.txt" 2>/dev/null && break
  sleep 0.05
done
# The printed link sets the cookie; the page it leads to is the real one.
LIEN=$(sed -n 's/^KALVOR_URL=//p' "$TMP/sortie.txt" | head -n 1)
curl -s -L -c "$TMP/cookies" -b "$TMP/cookies" -o /dev/null "$LIEN"
sleep 0.3
grep VmRSS "/proc/$HOTE_PID/status" || { echo "le programme s'est arrêté :"; cat "$TMP/sortie.txt"; }
kill "$HOTE_PID" 2>/dev/null
wait "$HOTE_PID" 2>/dev/null
HOTE_PID=""
