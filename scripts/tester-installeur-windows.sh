#!/usr/bin/env bash
# Builds the Windows installer around kalvor.exe and checks it under Wine,
# in a temporary prefix: the silent install (/S) puts the program under
# %LOCALAPPDATA%\Programs with a Start-menu shortcut and an uninstall
# entry, and the installed program serves its page; the silent uninstall
# removes them and leaves the user's data (the KALVOR data folder, and a
# file of theirs beside the program).
# Usage: scripts/tester-installeur-windows.sh <program.exe> [version]
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
VERSION=${2:-0.0.0}
TRAVAIL=$(mktemp -d /tmp/kalvor-installeur.XXXXXX)
WINESERVER=$(command -v wineserver || true)
[ -n "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
# Inside scripts/tester-windows.sh the run's temporary prefix is reused
# (making one takes a minute); alone, the test makes its own.
PREFIXE_PROPRE=0
if [ -z "${WINEPREFIX:-}" ]; then
  # A home of its own: Wine links the user's Documents to it.
  export WINEPREFIX="$TRAVAIL/prefixe" HOME="$TRAVAIL/maison"
  mkdir -p "$HOME"
  PREFIXE_PROPRE=1
fi
source "$RACINE/scripts/wine-kalvor.sh"
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  if [ "$PREFIXE_PROPRE" = 1 ]; then
    "$WINESERVER" -k 2>/dev/null || true
  fi
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() { echo "ÉCHEC : $*" >&2; exit 1; }
wine() { bash "$RACINE/scripts/wine-executer.sh" "$@"; }

SETUP="$TRAVAIL/KALVOR_quorvane_v${VERSION}_setup.exe"
makensis -V2 -DVERSION="$VERSION" -DPROGRAMME="$PROGRAMME" -DSORTIE="$SETUP" \
  "$RACINE/installeur/kalvor.nsi"
head -c 2 "$SETUP" | grep -q MZ || echec "l'installeur n'est pas un exécutable Windows"

if [ "$PREFIXE_PROPRE" = 1 ]; then
  wine wineboot --init >/dev/null 2>&1 || true
fi
"$WINESERVER" -w
wine "$SETUP" /S
"$WINESERVER" -w

LOCAL=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -1)
[ -n "$LOCAL" ] || echec "dossier AppData\\Local introuvable"
INSTALLE="$LOCAL/Programs/KALVOR Quorvane"
RACCOURCI=$(find "$WINEPREFIX/drive_c/users" -name 'KALVOR Quorvane.lnk' -path '*Start Menu/Programs*' | head -1)
cmp -s "$PROGRAMME" "$INSTALLE/kalvor.exe" || echec "programme non installé dans $INSTALLE"
[ -f "$INSTALLE/desinstaller.exe" ] || echec "désinstalleur absent"
[ -n "$RACCOURCI" ] || echec "raccourci du menu Démarrer absent"
grep -q 'Uninstall\\\\KALVOR Quorvane' "$WINEPREFIX/user.reg" || echec "entrée de désinstallation absente"
# The installed program starts, serves its page and stops cleanly.
kalvor_demarrer "$INSTALLE/kalvor.exe" "$TRAVAIL"
kalvor_attendre_lien 120 || echec "le programme installé ne démarre pas"
code=$(kalvor_get /index.html -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $KALVOR_JETON")
[ "$code" = 200 ] || echec "page du programme installé : $code"
code=0
kalvor_arreter || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt du programme installé : code $code"

# The user's data, and a file of theirs beside the program.
mkdir -p "$LOCAL/KALVOR/com.kalvor.app"
echo '{"revision":7}' > "$LOCAL/KALVOR/com.kalvor.app/wifi_state.json"
echo 'mes notes' > "$INSTALLE/notes.txt"

wine "$INSTALLE/desinstaller.exe" /S
"$WINESERVER" -w
[ ! -e "$INSTALLE/kalvor.exe" ] || echec "programme encore présent après désinstallation"
[ ! -e "$INSTALLE/desinstaller.exe" ] || echec "désinstalleur encore présent"
[ ! -e "$RACCOURCI" ] || echec "raccourci encore présent"
! grep -q 'Uninstall\\\\KALVOR Quorvane' "$WINEPREFIX/user.reg" || echec "entrée de désinstallation encore présente"
[ "$(cat "$LOCAL/KALVOR/com.kalvor.app/wifi_state.json")" = '{"revision":7}' ] || echec "données de l'utilisateur supprimées"
[ "$(cat "$INSTALLE/notes.txt")" = 'mes notes' ] || echec "fichier de l'utilisateur supprimé"
echo "Installeur : installation silencieuse, raccourci, désinstallation sans perte de données : OK ($(stat -c %s "$SETUP") octets)"
