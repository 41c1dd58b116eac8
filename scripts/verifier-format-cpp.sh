#!/usr/bin/env bash
# Fails when a host source file is not as clang-format writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t fichiers < <(git ls-files -co --exclude-standard -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 2>/dev/null)
[ ${#fichiers[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${fichiers[@]}"
