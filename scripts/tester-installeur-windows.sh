#!/usr/bin/env bash
# Builds the Windows installer around kalvor.exe and checks under Wine, in a
# temporary prefix, that it never reports what it did not do:
#  - the silent install (/S) puts the program under %LOCALAPPDATA%\Programs
#    with Start-menu and desktop shortcuts and an uninstall entry (version,
#    installed size), and the installed program, which carries its manifest
#    and a 256 px icon, serves its page;
#  - an update installed while the program runs closes it (a clean stop),
#    replaces the file and only then writes the new version;
#  - a program file that cannot be replaced stops the installer with an
#    error and leaves the entry's version as it was;
#  - a second installer started while one runs says so and changes nothing;
#  - uninstalling while the program runs closes it, removes what was
#    installed, and keeps the user's data (the program's data folder, the
#    saved documents, a file of theirs beside the program);
#  - installed in a folder of the user's choice, an update goes there.
# Usage: xvfb-run -a scripts/tester-installeur-windows.sh <program.exe> <icon.ico> [version] [libwebview.dll]
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
ICONE=$(realpath "$2")
VERSION=${3:-0.0.0}
WEBVIEW=${4:-}
if [ -n "$WEBVIEW" ] && [ -f "$WEBVIEW" ]; then WEBVIEW=$(realpath "$WEBVIEW"); else WEBVIEW=""; fi
VERSION_MAJ=9.9.9
TRAVAIL=$(mktemp -d /tmp/kalvor-installeur.XXXXXX)
source "$RACINE/scripts/wine-prefixe.sh"
source "$RACINE/scripts/wine-kalvor.sh"
PREMIER_PID=""
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  [ -z "$PREMIER_PID" ] || kill -KILL "$PREMIER_PID" 2>/dev/null || true
  prefixe_fermer
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() {
  echo "ÉCHEC : $*" >&2
  cat "$TRAVAIL"/*.erreurs >&2 2>/dev/null || true
  exit 1
}

construire() { # <version> <program> <output>
  makensis -V2 -DVERSION="$1" -DPROGRAMME="$2" -DICONE="$ICONE" \
    ${WEBVIEW:+-DWEBVIEW="$WEBVIEW"} -DSORTIE="$3" "$RACINE/installeur/kalvor.nsi" >/dev/null
}
SETUP="$TRAVAIL/KALVOR_quorvane_v${VERSION}_setup.exe"
construire "$VERSION" "$PROGRAMME" "$SETUP"
head -c 2 "$SETUP" | grep -q MZ || echec "l'installeur n'est pas un exécutable Windows"
# The update's program differs from the installed one by a few bytes after
# its end (a PE file runs with them), so a replaced file shows.
PROGRAMME_MAJ="$TRAVAIL/kalvor-maj.exe"
cp "$PROGRAMME" "$PROGRAMME_MAJ"
printf 'KALVOR-MISE-A-JOUR-%s' "$VERSION_MAJ" >>"$PROGRAMME_MAJ"
SETUP_MAJ="$TRAVAIL/KALVOR_quorvane_v${VERSION_MAJ}_setup.exe"
construire "$VERSION_MAJ" "$PROGRAMME_MAJ" "$SETUP_MAJ"

# Resources of the program itself.
grep -qa 'PerMonitorV2' "$PROGRAMME" || echec "manifeste d'application absent"
grep -qa 'Microsoft.Windows.Common-Controls' "$PROGRAMME" || echec "contrôles communs 6 absents du manifeste"
grep -qa '<activeCodePage[^>]*>UTF-8<' "$PROGRAMME" || echec "page de code UTF-8 absente du manifeste"
node -e '
const o = require("fs").readFileSync(process.argv[1]);
const n = o.readUInt16LE(4);
const tailles = [...Array(n).keys()].map((i) => o[6 + 16 * i] || 256);
if (!tailles.includes(16) || !tailles.includes(256)) { console.error(tailles); process.exit(1); }
' "$ICONE" || echec "l'icône n'a pas ses images de 16 et 256 px"

prefixe_preparer "$TRAVAIL"
"$WINESERVER" -w
LOCAL=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -1)
[ -n "$LOCAL" ] || echec "dossier AppData\\Local introuvable"
INSTALLE="$LOCAL/Programs/KALVOR Quorvane"
UTILISATEUR=$(dirname "$(dirname "$LOCAL")")
CLE='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KALVOR Quorvane'
entree() { # <value name> -> its data, nothing when absent (asked of the
  # running Wine server: its registry file is written later)
  wine reg query "$CLE" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v nom="$1" '$1 == nom {sub(/^[^R]*REG_[A-Z_]+[ \t]+/, ""); print}'
}
version_inscrite() { entree DisplayVersion; }
installer() { # <setup.exe> -> its exit code
  local code=0
  wine "$1" /S || code=$?
  return "$code"
}

# 1. Silent install.
installer "$SETUP" || echec "installation : code $?"
cmp -s "$PROGRAMME" "$INSTALLE/kalvor.exe" || echec "programme non installé dans $INSTALLE"
[ -f "$INSTALLE/desinstaller.exe" ] || echec "désinstalleur absent"
[ -z "$WEBVIEW" ] || cmp -s "$WEBVIEW" "$INSTALLE/libwebview.dll" || echec "libwebview.dll non installé"
MENU=$(find "$WINEPREFIX/drive_c/users" -name 'KALVOR Quorvane.lnk' -path '*Start Menu/Programs*' | head -1)
BUREAU="$UTILISATEUR/Desktop/KALVOR Quorvane.lnk"
[ -n "$MENU" ] || echec "raccourci du menu Démarrer absent"
[ -f "$BUREAU" ] || echec "raccourci du Bureau absent"
[ "$(version_inscrite)" = "$VERSION" ] || echec "version inscrite : $(version_inscrite)"
taille=$(entree EstimatedSize)
# In KiB: the program alone is over a thousand.
[[ "$taille" =~ ^0x[0-9a-f]+$ ]] && (($taille > 1000)) || echec "taille installée dans l'entrée : '$taille'"

# 2. An update over the running program: closed, replaced, new version.
kalvor_demarrer "$INSTALLE/kalvor.exe" "$TRAVAIL"
kalvor_attendre_lien 120 || echec "le programme installé ne démarre pas"
code=$(kalvor_get /index.html -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $KALVOR_JETON")
[ "$code" = 200 ] || echec "page du programme installé : $code"
installer "$SETUP_MAJ" || echec "mise à jour sur le programme ouvert : code $?"
code=0
wait "$KALVOR_PID" || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "le programme n'a pas été arrêté proprement par la mise à jour : code $code"
cmp -s "$PROGRAMME_MAJ" "$INSTALLE/kalvor.exe" || echec "programme non remplacé par la mise à jour"
[ "$(version_inscrite)" = "$VERSION_MAJ" ] || echec "version après mise à jour : $(version_inscrite)"

# 3. A program file that cannot be replaced (here a folder took its place):
# an error, nothing written, the version unchanged.
mv "$INSTALLE/kalvor.exe" "$TRAVAIL/kalvor-installe.exe"
mkdir -p "$INSTALLE/kalvor.exe/occupe"
code=0
installer "$SETUP" || code=$?
[ "$code" = 2 ] || echec "fichier impossible à remplacer : code $code au lieu de 2"
[ "$(version_inscrite)" = "$VERSION_MAJ" ] || echec "version inscrite malgré l'échec : $(version_inscrite)"
rm -rf "$INSTALLE/kalvor.exe"
mv "$TRAVAIL/kalvor-installe.exe" "$INSTALLE/kalvor.exe"

# 4. Two installers at once: the second says so (code 3) and does nothing.
# The first one waits on its first page; its window shows that it holds
# the lock (taken before any page).
bash "$RACINE/scripts/wine-executer.sh" "$SETUP" >/dev/null 2>&1 &
PREMIER_PID=$!
fin=$((SECONDS + 120))
until xwininfo -root -tree 2>/dev/null | grep -q 'Installation de KALVOR Quorvane'; do
  ((SECONDS < fin)) || echec "la fenêtre du premier installeur n'apparaît pas"
  kill -0 "$PREMIER_PID" 2>/dev/null || echec "le premier installeur s'est arrêté"
  sleep 0.2
done
code=0
installer "$SETUP" || code=$?
[ "$code" = 3 ] || echec "second installeur simultané : code $code au lieu de 3"
cmp -s "$PROGRAMME_MAJ" "$INSTALLE/kalvor.exe" || echec "le second installeur a remplacé le programme"
[ "$(version_inscrite)" = "$VERSION_MAJ" ] || echec "le second installeur a changé la version"
kill -KILL "$PREMIER_PID" 2>/dev/null || true
wait "$PREMIER_PID" 2>/dev/null || true
PREMIER_PID=""
# Its end frees the lock for what follows.
bash "$RACINE/scripts/wine-executer.sh" taskkill /F /IM "$(basename "$SETUP")" >/dev/null 2>&1 || true

# 5. Uninstall while the program runs: closed, removed, data kept.
DOCUMENTS="$UTILISATEUR/Documents"
mkdir -p "$LOCAL/KALVOR/com.kalvor.quorvane" "$DOCUMENTS/KALVOR Quorvane"
echo '{"revision":7}' >"$LOCAL/KALVOR/com.kalvor.quorvane/wifi_state.json"
echo '%PDF-1.4 liste' >"$DOCUMENTS/KALVOR Quorvane/liste.pdf"
echo 'mes notes' >"$INSTALLE/notes.txt"
kalvor_demarrer "$INSTALLE/kalvor.exe" "$TRAVAIL"
kalvor_attendre_lien 120 || echec "le programme ne redémarre pas avant la désinstallation"
wine "$INSTALLE/desinstaller.exe" /S
# The uninstaller runs from a copy of itself; the program, once closed, and
# that copy are the prefix's last processes.
timeout 120 "$WINESERVER" -w || echec "la désinstallation (ou le programme) ne se termine pas"
code=0
wait "$KALVOR_PID" || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "le programme n'a pas été arrêté proprement par la désinstallation : code $code"
[ ! -e "$INSTALLE/kalvor.exe" ] || echec "programme encore présent après désinstallation"
[ ! -e "$INSTALLE/desinstaller.exe" ] || echec "désinstalleur encore présent"
[ ! -e "$INSTALLE/libwebview.dll" ] || echec "libwebview.dll encore présent"
[ ! -e "$MENU" ] || echec "raccourci du menu encore présent"
[ ! -e "$BUREAU" ] || echec "raccourci du Bureau encore présent"
[ -z "$(version_inscrite)" ] || echec "entrée de désinstallation encore présente"
[ "$(cat "$LOCAL/KALVOR/com.kalvor.quorvane/wifi_state.json")" = '{"revision":7}' ] || echec "données du programme supprimées"
[ "$(cat "$DOCUMENTS/KALVOR Quorvane/liste.pdf")" = '%PDF-1.4 liste' ] || echec "documents de l'utilisateur supprimés"
[ "$(cat "$INSTALLE/notes.txt")" = 'mes notes' ] || echec "fichier de l'utilisateur supprimé"

# 6. Installed in a folder of the user's choice, the update goes there.
AILLEURS="$WINEPREFIX/drive_c/Logiciels/KALVOR"
code=0
wine "$SETUP" /S '/D=C:\Logiciels\KALVOR' || code=$?
[ "$code" = 0 ] || echec "installation dans un autre dossier : code $code"
cmp -s "$PROGRAMME" "$AILLEURS/kalvor.exe" || echec "programme absent du dossier choisi"
installer "$SETUP_MAJ" || echec "mise à jour dans le dossier choisi : code $?"
cmp -s "$PROGRAMME_MAJ" "$AILLEURS/kalvor.exe" || echec "la mise à jour n'a pas remplacé le programme du dossier choisi"
[ ! -e "$INSTALLE/kalvor.exe" ] || echec "la mise à jour s'est installée ailleurs que dans le dossier choisi"
echo "Installeur : installation, mise à jour et désinstallation sur le programme ouvert, fichier non remplaçable, deux installeurs à la fois, données conservées, mise à jour dans le dossier choisi : OK ($(stat -c %s "$SETUP") octets)"
