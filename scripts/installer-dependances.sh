#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, and only what is
# missing: safe to run again and again (make calls it before every target).
set -euo pipefail
cd "$(dirname "$0")/.."

PAQUETS_DEBIAN=(
  build-essential cmake pkg-config git curl ca-certificates
  libgtest-dev nlohmann-json3-dev brotli libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  clang-format clang-tidy clang lld libclang-rt-14-dev
  chromium xvfb xauth poppler-utils zbar-tools librsvg2-bin
  nginx wrk valgrind procps iproute2 util-linux bc
  # A spreadsheet engine, to check that no exported CSV cell evaluates.
  libreoffice-calc-nogui
  # A calendar parser, to read the exported .ics as a calendar app would.
  python3-icalendar
  # The Windows program: cross compiler, its zlib, GoogleTest sources, Wine
  # to run it, NSIS for its installer; the build machine's zlib for the
  # generator of its carried files.
  # xwininfo (x11-utils) lets the installer test see the installer's window.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zlib1g-dev googletest wine64 nsis
  x11-utils
  # The Linux package and its checks: lintian, the menu entry's and the
  # AppStream description's validators, file for the icons' sizes.
  lintian desktop-file-utils appstream file
)

manquants=()
for p in "${PAQUETS_DEBIAN[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y </dev/null
  $SUDO apt-get install -y --no-install-recommends "${manquants[@]}" </dev/null
fi

# node_modules is rebuilt only when the lock file changed since the last install.
# A node_modules that is a link belongs to another checkout (a second working
# tree sharing the first one's packages): npm ci would empty the folder it
# points to, so it is left to its own checkout.
if [ -L node_modules ]; then
  echo "node_modules est un lien vers un autre dossier : installation npm laissée à ce dossier"
elif [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund </dev/null
fi
