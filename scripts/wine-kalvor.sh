# Sourced by the Windows tests and the Windows benchmark: starts kalvor.exe
# under Wine in browser mode on a free loopback port, checks it over a real
# socket from Linux, and stops it the way Windows asks a GUI program to end
# (taskkill without /F: a close message to its windows, which Wine draws on
# the caller's display, so callers run under xvfb-run).
# Needs RACINE (the repository) and WINEPREFIX; sets KALVOR_PID, KALVOR_PORT,
# KALVOR_SORTIE and KALVOR_JETON.

kalvor_port_libre() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'
}

# kalvor_demarrer <kalvor.exe> <folder for its output>
kalvor_demarrer() {
  KALVOR_PORT=$(kalvor_port_libre)
  KALVOR_JETON=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
  KALVOR_SORTIE="$2/kalvor.sortie"
  KALVOR_JETON_IPC="$KALVOR_JETON" bash "$RACINE/scripts/wine-executer.sh" \
    "$1" --navigateur --port "$KALVOR_PORT" >"$KALVOR_SORTIE" 2>"$2/kalvor.erreurs" &
  KALVOR_PID=$!
}

# Waits for the printed link (at most $1 seconds); fails when the program
# ends first or never prints it.
kalvor_attendre_lien() {
  local fin=$((SECONDS + ${1:-120}))
  while ((SECONDS < fin)); do
    grep -q '^KALVOR_URL=' "$KALVOR_SORTIE" 2>/dev/null && return 0
    kill -0 "$KALVOR_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

kalvor_get() { # <path> [curl arguments...]
  local chemin=$1
  shift
  curl -sS --max-time 20 "$@" "http://127.0.0.1:$KALVOR_PORT$chemin"
}

kalvor_commande() { # <JSON body>
  curl -sS --max-time 60 -H "Authorization: Bearer $KALVOR_JETON" \
    -H 'Content-Type: application/json' --data-binary "$1" \
    "http://127.0.0.1:$KALVOR_PORT/__hote/commande"
}

# The close request, then the program's own exit status (0 for a clean
# stop). Every kalvor.exe of the prefix is asked: a test runs one at a time.
kalvor_arreter() {
  bash "$RACINE/scripts/wine-executer.sh" taskkill /im kalvor.exe >/dev/null 2>&1 || true
  local code=0
  wait "$KALVOR_PID" || code=$?
  return "$code"
}
