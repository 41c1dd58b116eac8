# The Windows side of the program (included by CMakeLists.txt of this
# folder when WIN32 is set).
enable_language(RC)
target_sources(kalvor PRIVATE kalvor.rc)
# A GUI-subsystem program: from the Start menu or a double-click it opens no
# console window (main() stays the entry point with MinGW); started from a
# console it attaches to it (rattacherConsoleParente).
set_target_properties(kalvor PROPERTIES WIN32_EXECUTABLE TRUE)
# Sections aligned on pages in the file: Wine then maps the program from the
# file instead of copying it whole into memory, and only the pages read
# (the code that runs, the carried files asked for) stay resident.
target_link_options(kalvor PRIVATE -Wl,--file-alignment,4096)
# windres finds the icon named in kalvor.rc in the web build's public
# pictures, the same one the page uses.
# The version numbers reach it through a generated header (a quoted
# definition does not survive the resource compiler's command line).
file(CONFIGURE OUTPUT ${KALVOR_DOSSIER_GENERE}/main/version_windows.h
     CONTENT "#define KALVOR_VERSION_MAJEURE ${PROJECT_VERSION_MAJOR}
#define KALVOR_VERSION_MINEURE ${PROJECT_VERSION_MINOR}
#define KALVOR_VERSION_CORRECTIVE ${PROJECT_VERSION_PATCH}
#define KALVOR_VERSION_TEXTE \"${PROJECT_VERSION}\"
")
set_source_files_properties(kalvor.rc PROPERTIES COMPILE_FLAGS
  "--include-dir=${CMAKE_SOURCE_DIR}/web/public --include-dir=${KALVOR_DOSSIER_GENERE}")

# The program under Wine, driven from Linux over a real loopback socket:
# the page, one bridge command with the bearer secret, a clean stop.
# The tests that start kalvor.exe give Wine a virtual display: they end it
# with a close request to its windows, as Windows asks a GUI program.
add_test(NAME kalvor_wine_bout_en_bout
  COMMAND xvfb-run -a bash ${CMAKE_SOURCE_DIR}/scripts/tester-kalvor-wine.sh
          $<TARGET_FILE:kalvor>)
set_tests_properties(kalvor_wine_bout_en_bout PROPERTIES TIMEOUT 300)

# How it opens for a person: the browser handed the link, one instance per
# user, the notice window closed by Ctrl+C (a virtual display for Wine).
add_test(NAME kalvor_wine_accueil
  COMMAND xvfb-run -a bash ${CMAKE_SOURCE_DIR}/scripts/tester-accueil-wine.sh
          $<TARGET_FILE:kalvor>)
set_tests_properties(kalvor_wine_accueil PROPERTIES TIMEOUT 300)

# The program under Wine driven by the Linux Chromium on the loopback they
# share: owner, record, PDF into Documents, team sharing on the LAN address,
# kill and restart. The e2e file makes its own network namespace.
add_test(NAME kalvor_wine_navigateur_e2e
  COMMAND xvfb-run -a npx vitest run --config vitest.e2e.config.ts
          e2e/hote-windows.e2e.ts
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(kalvor_wine_navigateur_e2e PROPERTIES TIMEOUT 900
  ENVIRONMENT "KALVOR_BINAIRE_WINDOWS=$<TARGET_FILE:kalvor>")
