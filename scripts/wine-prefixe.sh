# Sourced by the Windows test scripts and the Windows benchmark: the Wine
# prefix they run in. Inside scripts/tester-windows.sh the run's prefix is
# reused (making one takes a minute); alone, a script makes its own in its
# working folder, with a home of its own (Wine links the user's Documents
# and Desktop to the home folder, never the real one then).
# Needs RACINE (the repository); sets WINESERVER and PREFIXE_PROPRE.

WINESERVER=$(command -v wineserver || true)
[ -n "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver

wine() { bash "$RACINE/scripts/wine-executer.sh" "$@"; }

# prefixe_preparer <working folder> [--neuf]: with --neuf a prefix of its
# own even when the caller has one.
prefixe_preparer() {
  PREFIXE_PROPRE=0
  if [ -z "${WINEPREFIX:-}" ] || [ "${2:-}" = --neuf ]; then
    export WINEPREFIX="$1/prefixe" HOME="$1/maison"
    mkdir -p "$HOME"
    PREFIXE_PROPRE=1
    # Made here (it takes the longest), not by the first program started
    # under a test's time limit.
    wine wineboot --init >/dev/null 2>&1 || true
    "$WINESERVER" -w
    # Wine hands web addresses to a browser of this machine: the prefix
    # names none, so no test can start one.
    wine reg add 'HKCU\Software\Wine\WineBrowser' \
      /v Browsers /t REG_SZ /d kalvor-aucun-navigateur /f >/dev/null 2>&1
  fi
}

# Ends the prefix's Wine server when the prefix is this script's own.
prefixe_fermer() {
  if [ "${PREFIXE_PROPRE:-0}" = 1 ]; then
    "$WINESERVER" -k 2>/dev/null || true
  fi
}
