#!/usr/bin/env bash
# Runs the cross-built Windows tests under Wine in a fresh, temporary Wine
# prefix, removed afterwards (no state from one run reaches the next).
# Usage: scripts/tester-windows.sh [build folder] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
DOSSIER=${1:-build-windows}
shift || true
WINEPREFIX=$(mktemp -d /tmp/kalvor-wine.XXXXXX)
export WINEPREFIX
# Wine links the user's Documents and Desktop to the home folder: the tests
# get one of their own inside the prefix, never the real one.
export HOME="$WINEPREFIX/maison"
mkdir -p "$HOME"
WINESERVER=$(command -v wineserver || true)
[ -n "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
nettoyer() {
  WINEPREFIX="$WINEPREFIX" "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap nettoyer EXIT
# The prefix is made once here (it takes the longest), not by the first
# test under its time limit.
bash scripts/wine-executer.sh wineboot --init >/dev/null 2>&1 || true
WINEPREFIX="$WINEPREFIX" "$WINESERVER" -w
# Wine hands web addresses to a browser of this machine: the prefix names
# none, so no test can start one.
bash scripts/wine-executer.sh reg add 'HKCU\Software\Wine\WineBrowser' \
  /v Browsers /t REG_SZ /d kalvor-aucun-navigateur /f >/dev/null
cd "$DOSSIER"
ctest --output-on-failure --timeout 300 "$@"
