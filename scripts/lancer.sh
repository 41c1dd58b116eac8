#!/usr/bin/env bash
# Starts the application: the desktop window when a display is available,
# otherwise the host's browser mode (it prints the address to open).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/kalvor ]; then
  exec build/kalvor "$@"
fi
# Before the host is built, the web build alone is served on loopback.
exec npx vite preview --host 127.0.0.1
