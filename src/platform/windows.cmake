# The Windows side of the platform layer (included by CMakeLists.txt of this
# folder when WIN32 is set).
add_library(kalvor_plateforme STATIC
  accueil_windows.cpp
  aleatoire_windows.cpp
  dossiers_windows.cpp
  erreur_systeme.cpp
  fenetre_application_windows.cpp
  fenetre_avis_windows.cpp
  fenetre_windows.cpp
  fichier_durable_windows.cpp
  fil_windows.cpp
  instance_unique_windows.cpp
  occupant_port_windows.cpp
  ouverture_windows.cpp
  paquet_systeme_windows.cpp
  processus.cpp
  processus_windows.cpp
  scruteur_windows.cpp
  signaux_windows.cpp
  socket_windows.cpp)
target_link_libraries(kalvor_plateforme PUBLIC kalvor_commun Threads::Threads
  PRIVATE bcrypt shell32 ole32 uuid user32 gdi32 ws2_32 iphlpapi advapi32)

# The window entry points live in this library on Windows (no module is
# loaded beside the program); the program links the same name on both
# systems.
add_library(kalvor_fenetre_chargeur INTERFACE)

include(GoogleTest)
# Prints the arguments it received, as the C runtime and as
# CommandLineToArgvW read its command line.
add_executable(afficher_argv ${CMAKE_SOURCE_DIR}/tests/afficher_argv_windows.cpp)
target_link_libraries(afficher_argv PRIVATE shell32)
target_link_options(afficher_argv PRIVATE -municode)

# Stands in for msedge.exe in the window test (scripts/tester-fenetre-wine.sh).
add_executable(edge_essai ${CMAKE_SOURCE_DIR}/tests/edge_essai_windows.cpp)
target_link_libraries(edge_essai PRIVATE shell32 user32)
target_link_options(edge_essai PRIVATE -municode -mwindows)

# A libwebview.dll without most of its functions, for the same test.
add_library(webview_incomplet SHARED
            ${CMAKE_SOURCE_DIR}/tests/webview_incomplet_windows.cpp)
set_target_properties(webview_incomplet PROPERTIES PREFIX "")

add_executable(plateforme_windows_test
               ${CMAKE_SOURCE_DIR}/tests/plateforme_windows_test.cpp)
target_link_libraries(plateforme_windows_test PRIVATE kalvor_plateforme
                      GTest::gtest_main advapi32 user32)
target_compile_definitions(plateforme_windows_test PRIVATE
  KALVOR_AFFICHER_ARGV="$<TARGET_FILE_NAME:afficher_argv>")
add_dependencies(plateforme_windows_test afficher_argv)
gtest_discover_tests(plateforme_windows_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)

# The notice window needs a display: Wine draws it into a virtual X server.
add_executable(fenetre_avis_test ${CMAKE_SOURCE_DIR}/tests/fenetre_avis_test.cpp)
target_link_libraries(fenetre_avis_test PRIVATE kalvor_plateforme
                      GTest::gtest_main user32)
add_test(NAME fenetre_avis_test
  COMMAND xvfb-run -a ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:fenetre_avis_test>)
set_tests_properties(fenetre_avis_test PROPERTIES TIMEOUT 180)
