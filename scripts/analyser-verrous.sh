#!/usr/bin/env bash
# Builds the host with clang and its thread-safety analysis as errors, in
# build-analyse/: every member a mutex guards is touched only with that
# mutex held. The program's carried page is a one-line stand-in there (the
# analysis reads the C++, not the page), so the web build is not needed.
# Usage: scripts/analyser-verrous.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
DOSSIER=${1:-build-analyse}
mkdir -p "$DOSSIER/page"
[ -f "$DOSSIER/page/index.html" ] ||
  echo '<!doctype html><title>analyse</title>' >"$DOSSIER/page/index.html"
cmake -S . -B "$DOSSIER" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-g0 -Wthread-safety -Werror=thread-safety" \
  -DKALVOR_DOSSIER_WEB="$(pwd)/$DOSSIER/page" >/dev/null
# The program and its window module hold every source of the host.
if ! cmake --build "$DOSSIER" -j"$(nproc)" --target kalvor kalvor_fenetre \
  >"$DOSSIER/analyse.log" 2>&1; then
  grep -E "error|warning: .*thread-safety" "$DOSSIER/analyse.log" >&2 ||
    cat "$DOSSIER/analyse.log" >&2
  echo "Analyse des verrous : échec (journal complet : $DOSSIER/analyse.log)." >&2
  exit 1
fi
echo "Analyse des verrous : aucune faute."
