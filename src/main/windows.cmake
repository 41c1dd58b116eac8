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
# The icon (16 to 256 px, drawn from the logo the page uses) and the
# application manifest are made in the generated folder, where windres
# finds them beside the version numbers. Those reach it through a
# generated header (a quoted definition does not survive the resource
# compiler's command line).
set(KALVOR_ICONE_WINDOWS ${KALVOR_DOSSIER_GENERE}/main/kalvor.ico
    CACHE INTERNAL "Icône du programme et de l'installeur")
add_custom_command(OUTPUT ${KALVOR_ICONE_WINDOWS}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/icone-windows.sh
          ${CMAKE_SOURCE_DIR}/web/public/favicon.svg ${KALVOR_ICONE_WINDOWS}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/public/favicon.svg
          ${CMAKE_SOURCE_DIR}/scripts/icone-windows.sh
          ${CMAKE_SOURCE_DIR}/scripts/empaqueter-ico.mjs
  COMMENT "Icône Windows 16 à 256 px"
  VERBATIM)
configure_file(kalvor.manifest.in ${KALVOR_DOSSIER_GENERE}/main/kalvor.manifest
               @ONLY)
file(CONFIGURE OUTPUT ${KALVOR_DOSSIER_GENERE}/main/version_windows.h
     CONTENT "#define KALVOR_VERSION_MAJEURE ${PROJECT_VERSION_MAJOR}
#define KALVOR_VERSION_MINEURE ${PROJECT_VERSION_MINOR}
#define KALVOR_VERSION_CORRECTIVE ${PROJECT_VERSION_PATCH}
#define KALVOR_VERSION_TEXTE \"${PROJECT_VERSION}\"
")
set_source_files_properties(kalvor.rc PROPERTIES
  COMPILE_FLAGS "--include-dir=${KALVOR_DOSSIER_GENERE}"
  OBJECT_DEPENDS "${KALVOR_ICONE_WINDOWS};${KALVOR_DOSSIER_GENERE}/main/kalvor.manifest")

# The shipped program carries no debug information: it goes to
# kalvor.exe.debug beside it (named in the program, so a debugger finds
# it), and the program is stripped.
add_custom_command(TARGET kalvor POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:kalvor>
          $<TARGET_FILE_NAME:kalvor>.debug
  COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE_NAME:kalvor>
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:kalvor>.debug
          $<TARGET_FILE_NAME:kalvor>
  WORKING_DIRECTORY $<TARGET_FILE_DIR:kalvor>
  COMMENT "Informations de débogage à part : kalvor.exe.debug"
  VERBATIM)

# The WebView2 window's library (npm's webview-bun, a build dependency)
# sits beside the program, which loads it at run time; the installer ships
# it. Without it the program opens its other rungs.
set(KALVOR_WEBVIEW_DLL
    ${CMAKE_SOURCE_DIR}/node_modules/webview-bun/build/libwebview.dll
    CACHE FILEPATH "libwebview.dll livré à côté de kalvor.exe")
if(EXISTS ${KALVOR_WEBVIEW_DLL})
  add_custom_command(TARGET kalvor POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KALVOR_WEBVIEW_DLL}
            $<TARGET_FILE_DIR:kalvor>/libwebview.dll
    VERBATIM)
else()
  message(WARNING "${KALVOR_WEBVIEW_DLL} absent (npm ci) : le programme "
                  "Windows sera livré sans sa fenêtre WebView2.")
endif()

# Its window rungs under Wine: without the DLL (or with one that lacks a
# function) and without Edge the default browser and the notice window;
# with the DLL (found, resolved, its
# creation failing under Wine) and a stand-in registered where Windows
# finds msedge.exe, Edge's app mode on the link with the program's own
# profile, followed until it closes.
add_test(NAME kalvor_wine_fenetre
  COMMAND xvfb-run -a bash ${CMAKE_SOURCE_DIR}/scripts/tester-fenetre-wine.sh
          $<TARGET_FILE:kalvor> ${KALVOR_WEBVIEW_DLL}
          $<TARGET_FILE:edge_essai> $<TARGET_FILE:webview_incomplet>)
set_tests_properties(kalvor_wine_fenetre PROPERTIES TIMEOUT 300)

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
