#!/usr/bin/env bash
# Starts the application: the desktop window when a display is available,
# otherwise the host's browser mode. Browser mode prints
# KALVOR_URL=<address>?jeton=<secret> first; that link is opened here when a
# browser can be, so nobody copies the secret by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/kalvor ]; then
  # Before the host is built, the web build alone is served on loopback.
  exec npx vite preview --host 127.0.0.1
fi
build/kalvor "$@" | while IFS= read -r ligne; do
  printf '%s\n' "$ligne"
  case "$ligne" in
  KALVOR_URL=*)
    if command -v xdg-open >/dev/null 2>&1 &&
      [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      xdg-open "${ligne#KALVOR_URL=}" >/dev/null 2>&1 || true
    fi
    ;;
  esac
done
exit "${PIPESTATUS[0]}"
