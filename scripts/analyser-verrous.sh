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
# The Windows-only sources (their mutexes too), read by clang for the
# MinGW-w64 target with the cross compiler's C++ library (clang keeps its
# own compiler headers and finds the MinGW system headers itself): syntax
# and analysis only, nothing is built.
MINGW=x86_64-w64-mingw32-g++-posix
if command -v "$MINGW" >/dev/null; then
  inclusions=()
  while read -r dossier; do
    inclusions+=(-isystem "$dossier")
  done < <(echo | "$MINGW" -xc++ -E -v - 2>&1 |
    sed -n '/#include <...> search starts here:/,/End of search list./p' |
    grep '^ /.*/c++')
  fautes=0
  for source in src/platform/*_windows.cpp; do
    clang++ --target=x86_64-w64-mingw32 -std=c++20 -fsyntax-only -nostdinc++ \
      "${inclusions[@]}" -Isrc -I"$DOSSIER/genere" \
      -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE \
      -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      -Wthread-safety -Werror=thread-safety "$source" || fautes=1
  done
  if [ "$fautes" -ne 0 ]; then
    echo "Analyse des verrous (Windows) : échec." >&2
    exit 1
  fi
else
  echo "Analyse des verrous : $MINGW absent, sources Windows non lues." >&2
fi
echo "Analyse des verrous : aucune faute."
