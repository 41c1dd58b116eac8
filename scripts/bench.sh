#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks never fail on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  echo "=== $b"
  bash "$b" || echo "(benchmark $b en échec)"
done
if compgen -G "bench/*.bench.ts" >/dev/null; then
  echo "=== bench/*.bench.ts"
  npx vitest run --config vitest.bench.config.ts --reporter=verbose || echo "(benchmarks web en échec)"
fi
