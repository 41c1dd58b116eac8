#!/usr/bin/env bash
# Runs one Windows program under Wine without a display or a question:
# CTest's emulator for the cross-built tests. WINEPREFIX comes from the
# caller (scripts/tester-windows.sh makes a temporary one); without it a
# prefix inside the build folder is used.
set -euo pipefail
WINE=$(command -v wine64 || true)
[ -n "$WINE" ] || WINE=/usr/lib/wine/wine64
export WINEDEBUG=-all
# No .NET or HTML engine prompt: neither is used by the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;${WINEDLLOVERRIDES:-}"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$(cd "$(dirname "$0")/.." && pwd)/build-windows/wine-prefixe"
fi
exec "$WINE" "$@" </dev/null
