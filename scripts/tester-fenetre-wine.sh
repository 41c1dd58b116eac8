#!/usr/bin/env bash
# The window rungs of kalvor.exe under Wine (inside xvfb-run), started as a
# person does (no --navigateur):
#  - without libwebview.dll beside it (or with one that lacks a function)
#    and without Edge, each rung says why in the log, and the default
#    browser gets the link (the notice window's rung);
#  - with libwebview.dll (found and its functions resolved; Wine has no
#    WebView2 runtime, so its creation fails and is handled) and a stand-in
#    registered where Windows finds msedge.exe, Edge's app mode gets the
#    link and a profile in the program's own data folder, no browser is
#    opened, and the program follows that window: its close ends the
#    program cleanly.
# The prefix's "http" handler writes the address it receives into a file:
# no browser of the machine ever starts.
# Usage: xvfb-run -a scripts/tester-fenetre-wine.sh <kalvor.exe> <libwebview.dll> <edge_essai.exe> <incomplete.dll>
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
WEBVIEW=$(realpath "$2")
EDGE=$(realpath "$3")
INCOMPLET=$(realpath "$4")
TRAVAIL=$(mktemp -d /tmp/kalvor-wine-fenetre.XXXXXX)
source "$RACINE/scripts/wine-prefixe.sh"
source "$RACINE/scripts/wine-kalvor.sh"
CLE_EDGE='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  wine reg delete "$CLE_EDGE" /f >/dev/null 2>&1 || true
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
[ -f "$WEBVIEW" ] || echec "$WEBVIEW absent (npm ci)"
prefixe_preparer "$TRAVAIL"

OUVERTURES="$WINEPREFIX/drive_c/ouvertures.txt"
rm -f "$OUVERTURES"
wine reg add 'HKLM\Software\Classes\http\shell\open\command' /ve /t REG_SZ \
  /d 'C:\windows\system32\cmd.exe /c echo %1>>C:\ouvertures.txt' /f >/dev/null
wine reg delete "$CLE_EDGE" /f >/dev/null 2>&1 || true
lignes() { if [ -f "$OUVERTURES" ]; then tr -d '\r' <"$OUVERTURES" | grep -c . || true; else echo 0; fi; }
navigateur_ouvert() { [ "$(lignes)" -ge 1 ]; }

# demarrer <folder holding the program> <name>: as from the Start menu.
demarrer() {
  KALVOR_PORT=$(kalvor_port_libre)
  KALVOR_SORTIE="$TRAVAIL/$2.sortie"
  KALVOR_EDGE_ESSAI_SORTIE='C:\edge-arguments.txt' \
    bash "$RACINE/scripts/wine-executer.sh" "$1/kalvor.exe" --port "$KALVOR_PORT" \
    >"$KALVOR_SORTIE" 2>"$TRAVAIL/$2.erreurs" &
  KALVOR_PID=$!
  kalvor_attendre_lien 120 || echec "$2 : pas de lien KALVOR_URL"
  LIEN=$(tr -d '\r' <"$KALVOR_SORTIE" | sed -n 's/^KALVOR_URL=//p')
}
attendre() { # <seconds> <command...>: polls the command until it succeeds
  local fin=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < fin)) || return 1
    sleep 0.2
  done
}

# 1. Neither the DLL nor Edge: the browser, each failed rung in the log.
mkdir -p "$TRAVAIL/sans"
cp "$PROGRAMME" "$TRAVAIL/sans/kalvor.exe"
demarrer "$TRAVAIL/sans" sans
attendre 60 navigateur_ouvert || echec "sans fenêtre : le navigateur n'a pas été ouvert"
[ "$(tr -d '\r' <"$OUVERTURES" | head -1)" = "$LIEN" ] || echec "adresse ouverte : $(cat "$OUVERTURES")"
grep -q 'Fenêtre WebView2 : .*libwebview.dll est absent' "$TRAVAIL/sans.erreurs" || echec "raison du premier échelon absente du journal"
grep -q 'Fenêtre Edge : msedge.exe introuvable' "$TRAVAIL/sans.erreurs" || echec "raison du second échelon absente du journal"
code=0
kalvor_arreter || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt sans fenêtre : code $code"

# 1b. A DLL that lacks a function is refused, by name, and the browser
# opens as above.
mkdir -p "$TRAVAIL/incomplet"
cp "$PROGRAMME" "$TRAVAIL/incomplet/kalvor.exe"
cp "$INCOMPLET" "$TRAVAIL/incomplet/libwebview.dll"
rm -f "$OUVERTURES"
demarrer "$TRAVAIL/incomplet" incomplet
attendre 60 navigateur_ouvert || echec "DLL incomplète : le navigateur n'a pas été ouvert"
grep -q "Fenêtre WebView2 : libwebview.dll n'a pas la fonction webview_destroy" "$TRAVAIL/incomplet.erreurs" ||
  echec "fonction manquante non journalisée"
code=0
kalvor_arreter || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt avec une DLL incomplète : code $code"

# 2. The DLL beside the program and an Edge stand-in: Edge's app window.
mkdir -p "$TRAVAIL/avec"
cp "$PROGRAMME" "$TRAVAIL/avec/kalvor.exe"
cp "$WEBVIEW" "$TRAVAIL/avec/libwebview.dll"
cp "$EDGE" "$TRAVAIL/avec/msedge.exe"
wine reg add "$CLE_EDGE" /ve /t REG_SZ /d "$(wine winepath -w "$TRAVAIL/avec/msedge.exe" 2>/dev/null | tr -d '\r')" /f >/dev/null
ARGUMENTS="$WINEPREFIX/drive_c/edge-arguments.txt"
rm -f "$ARGUMENTS" "$OUVERTURES"
demarrer "$TRAVAIL/avec" avec
attendre 60 test -s "$ARGUMENTS" || echec "Edge n'a pas été lancé"
grep -q 'Fenêtre WebView2 : création impossible' "$TRAVAIL/avec.erreurs" || echec "échec de création WebView2 non journalisé"
! grep -q "n'a pas la fonction" "$TRAVAIL/avec.erreurs" || echec "fonctions de libwebview.dll non résolues"
grep -qxF -- "--app=$LIEN" "$ARGUMENTS" || echec "Edge sans le lien : $(cat "$ARGUMENTS")"
grep -qx -- '--user-data-dir=C:\\users\\[^\\]*\\AppData\\Local\\KALVOR\\com.kalvor.quorvane\\edge' "$ARGUMENTS" ||
  echec "profil d'Edge hors du dossier du programme : $(cat "$ARGUMENTS")"
grep -qx -- '--no-first-run' "$ARGUMENTS" || echec "Edge : --no-first-run absent"
# The program follows Edge's window: still running while it is open.
sleep 1
kill -0 "$KALVOR_PID" 2>/dev/null || echec "le programme s'est arrêté avec la fenêtre d'Edge ouverte"
[ "$(lignes)" = 0 ] || echec "le navigateur a été ouvert en plus d'Edge"
# A second start hands over to the first, which brings Edge's window
# forward rather than opening the browser.
code=0
timeout 120 bash "$RACINE/scripts/wine-executer.sh" "$TRAVAIL/avec/kalvor.exe" --port "$(kalvor_port_libre)" \
  >"$TRAVAIL/second.sortie" 2>"$TRAVAIL/second.erreurs" || code=$?
[ "$code" = 0 ] || echec "second lancement : code $code"
ramenee() { grep -q "ramenée au premier plan" "$TRAVAIL/avec.erreurs"; }
attendre 60 ramenee || echec "le second lancement n'a pas ramené la fenêtre d'Edge"
[ "$(lignes)" = 0 ] || echec "le second lancement a ouvert le navigateur au lieu d'Edge"
# Closing Edge's window (a close request, as a person's click) ends it.
wine taskkill /im msedge.exe >/dev/null 2>&1 || true
code=0
timeout 60 bash -c "while kill -0 $KALVOR_PID 2>/dev/null; do sleep 0.2; done" || echec "le programme ne suit pas la fermeture d'Edge"
wait "$KALVOR_PID" || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt après la fermeture d'Edge : code $code"

# 3. The program asked to close (what the installer does) closes Edge's
# window with it.
rm -f "$ARGUMENTS"
demarrer "$TRAVAIL/avec" fermer
attendre 60 test -s "$ARGUMENTS" || echec "Edge n'a pas été relancé"
# Wine's processes show their Windows command line to Linux.
# (the session's secret, hex, names it without any pattern character).
edge_ouvert() { pgrep -f -- "msedge.exe --app=.*jeton=${LIEN##*jeton=}" >/dev/null; }
edge_ferme() { ! edge_ouvert; }
edge_ouvert || echec "processus d'Edge introuvable"
bash "$RACINE/scripts/wine-executer.sh" "$TRAVAIL/avec/kalvor.exe" --fermer >/dev/null 2>&1 ||
  echec "kalvor.exe --fermer n'a pas fermé le programme"
code=0
wait "$KALVOR_PID" || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt demandé avec Edge ouvert : code $code"
attendre 30 edge_ferme || echec "la fenêtre d'Edge est restée ouverte après l'arrêt du programme"
echo "Fenêtre sous Wine : échelons journalisés, navigateur en dernier recours, Edge en mode application suivi jusqu'à sa fermeture et fermé avec le programme : OK"
