#!/usr/bin/env bash
# Runs the cross-built Windows tests under Wine in a fresh, temporary Wine
# prefix, removed afterwards (no state from one run reaches the next).
# Usage: scripts/tester-windows.sh [build folder] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
RACINE=$(pwd)
DOSSIER=${1:-build-windows}
shift || true
TRAVAIL=$(mktemp -d /tmp/kalvor-wine.XXXXXX)
source scripts/wine-prefixe.sh
nettoyer() {
  prefixe_fermer
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
prefixe_preparer "$TRAVAIL" --neuf
cd "$DOSSIER"
ctest --output-on-failure --timeout 300 "$@"
