#!/usr/bin/env bash
# Builds the Windows installer around kalvor.exe and checks it under Wine,
# in a temporary prefix: the silent install (/S) puts the program under
# %LOCALAPPDATA%\Programs with a Start-menu shortcut and an uninstall
# entry, and the installed program serves its page; the silent uninstall
# removes them and leaves the user's data (the KALVOR data folder, and a
# file of theirs beside the program).
# Usage: xvfb-run -a scripts/tester-installeur-windows.sh <program.exe> [version]
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
VERSION=${2:-0.0.0}
TRAVAIL=$(mktemp -d /tmp/kalvor-installeur.XXXXXX)
source "$RACINE/scripts/wine-prefixe.sh"
source "$RACINE/scripts/wine-kalvor.sh"
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  prefixe_fermer
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() { echo "ÉCHEC : $*" >&2; exit 1; }

SETUP="$TRAVAIL/KALVOR_quorvane_v${VERSION}_setup.exe"
makensis -V2 -DVERSION="$VERSION" -DPROGRAMME="$PROGRAMME" -DSORTIE="$SETUP" \
  "$RACINE/installeur/kalvor.nsi"
head -c 2 "$SETUP" | grep -q MZ || echec "l'installeur n'est pas un exécutable Windows"

prefixe_preparer "$TRAVAIL"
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
