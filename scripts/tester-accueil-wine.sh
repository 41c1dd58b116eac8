#!/usr/bin/env bash
# How kalvor.exe opens for a person, under Wine (run inside xvfb-run, so the
# notice window has a display): without --navigateur it serves on loopback,
# hands the link to the default browser and shows its notice window; a
# second start does not serve again but makes the first one open the
# browser once more; a close request (as taskkill makes) closes the window
# and stops the program cleanly. The prefix's "http" handler is a command
# that writes the address it receives into a file: no browser of the
# machine ever starts.
# Usage: xvfb-run -a scripts/tester-accueil-wine.sh <kalvor.exe>
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
TRAVAIL=$(mktemp -d /tmp/kalvor-wine-accueil.XXXXXX)
source "$RACINE/scripts/wine-prefixe.sh"
source "$RACINE/scripts/wine-kalvor.sh"
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  wine reg add 'HKLM\Software\Classes\http\shell\open\command' /ve /t REG_SZ \
    /d '"C:\windows\system32\winebrowser.exe" -nohome "%1"' /f >/dev/null 2>&1 || true
  prefixe_fermer
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() {
  echo "ÉCHEC : $*" >&2
  cat "$TRAVAIL"/*.erreurs >&2 2>/dev/null || true
  exit 1
}
prefixe_preparer "$TRAVAIL"

OUVERTURES="$WINEPREFIX/drive_c/ouvertures.txt"
rm -f "$OUVERTURES"
# Wine reads the protocol handler from the machine's classes; and should
# Wine's own browser bridge run anyway, it finds no browser to start.
wine reg add 'HKLM\Software\Classes\http\shell\open\command' /ve /t REG_SZ \
  /d 'C:\windows\system32\cmd.exe /c echo %1>>C:\ouvertures.txt' /f >/dev/null
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
  /d kalvor-aucun-navigateur /f >/dev/null

lignes() { if [ -f "$OUVERTURES" ]; then tr -d '\r' <"$OUVERTURES" | grep -c . || true; else echo 0; fi; }
attendre_lignes() { # <count>
  local fin=$((SECONDS + 60))
  while ((SECONDS < fin)); do
    [ "$(lignes)" -ge "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# First start: as from the Start menu (no --navigateur).
KALVOR_PORT=$(kalvor_port_libre)
KALVOR_SORTIE="$TRAVAIL/premier.sortie"
bash "$RACINE/scripts/wine-executer.sh" "$PROGRAMME" --port "$KALVOR_PORT" \
  >"$KALVOR_SORTIE" 2>"$TRAVAIL/premier.erreurs" &
KALVOR_PID=$!
kalvor_attendre_lien 120 || echec "pas de lien KALVOR_URL"
LIEN=$(tr -d '\r' <"$KALVOR_SORTIE" | sed -n 's/^KALVOR_URL=//p')
attendre_lignes 1 || echec "le navigateur n'a pas été ouvert"
[ "$(tr -d '\r' <"$OUVERTURES" | head -1)" = "$LIEN" ] || echec "adresse ouverte : $(cat "$OUVERTURES")"
code=$(curl -sS -o /dev/null -w '%{http_code}' "$LIEN")
[ "$code" = 303 ] || echec "le lien ouvert ne donne pas la session : $code"

# Second start: ends at once, the first opens the browser again.
code=0
timeout 120 bash "$RACINE/scripts/wine-executer.sh" "$PROGRAMME" --port "$(kalvor_port_libre)" \
  >"$TRAVAIL/second.sortie" 2>"$TRAVAIL/second.erreurs" || code=$?
[ "$code" = 0 ] || echec "second lancement : code $code"
grep -q 'déjà ouvert' "$TRAVAIL/second.sortie" || echec "second lancement : $(cat "$TRAVAIL/second.sortie")"
! grep -q KALVOR_URL "$TRAVAIL/second.sortie" || echec "le second lancement sert une autre session"
attendre_lignes 2 || echec "la première instance n'a pas rouvert le navigateur"
[ "$(tr -d '\r' <"$OUVERTURES" | sed -n 2p)" = "$LIEN" ] || echec "seconde adresse ouverte : $(cat "$OUVERTURES")"

# A close request closes the notice window and ends the program cleanly.
code=0
kalvor_arreter || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt demandé : code $code"
echo "Ouverture sous Wine : navigateur ouvert, une seule instance, arrêt propre : OK"
