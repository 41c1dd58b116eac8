# Dependencies of the Windows cross-build (included by the top-level
# CMakeLists.txt when WIN32 is set by cmake/mingw-w64-x86_64.cmake).

# Every area builds for Windows; the program (main) last, after the build
# tools it runs (outils).
set(KALVOR_ZONES platform http update files lan outils main)

# nlohmann-json is header-only, but its CMake package points at /usr/include,
# which must never reach the cross compiler (glibc headers would shadow
# MinGW's). A folder holding only the nlohmann headers takes its place.
set(KALVOR_ENTETES_HOTE ${CMAKE_BINARY_DIR}/entetes-hote)
file(MAKE_DIRECTORY ${KALVOR_ENTETES_HOTE})
if(NOT EXISTS ${KALVOR_ENTETES_HOTE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${KALVOR_ENTETES_HOTE}/nlohmann
       SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KALVOR_ENTETES_HOTE})

# GoogleTest from Debian's `googletest` sources, built with the cross
# compiler (no library of the build machine can link into a Windows test).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest
                 ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (its CMake project names the targets GTest::gtest and GTest::gtest_main)

# Test discovery runs the test program; under Wine that waits for CTest
# rather than slowing every build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Windows 10 is the oldest system served; Unicode entry points everywhere.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
                        WIN32_LEAN_AND_MEAN NOMINMAX)

# The installer, once every area has declared its targets.
function(kalvor_installeur_windows)
  set(essai ${CMAKE_SOURCE_DIR}/scripts/tester-installeur-windows.sh)
  if(TARGET kalvor)
    set(setup
        ${CMAKE_BINARY_DIR}/KALVOR_quorvane_v${PROJECT_VERSION}_setup.exe)
    set(nsi ${CMAKE_SOURCE_DIR}/installeur/kalvor.nsi)
    set(webview)
    if(EXISTS ${KALVOR_WEBVIEW_DLL})
      set(webview -DWEBVIEW=${KALVOR_WEBVIEW_DLL})
    endif()
    add_custom_command(OUTPUT ${setup}
      COMMAND makensis -V2 -DVERSION=${PROJECT_VERSION}
              -DPROGRAMME=$<TARGET_FILE:kalvor>
              -DICONE=${KALVOR_ICONE_WINDOWS} ${webview} -DSORTIE=${setup}
              ${nsi}
      DEPENDS kalvor ${nsi}
      COMMENT "Installeur Windows (NSIS)"
      VERBATIM)
    add_custom_target(installeur ALL DEPENDS ${setup})
    add_test(NAME installeur_windows
      COMMAND xvfb-run -a bash ${essai} $<TARGET_FILE:kalvor>
              ${KALVOR_ICONE_WINDOWS} ${PROJECT_VERSION} ${KALVOR_WEBVIEW_DLL})
    set_tests_properties(installeur_windows PROPERTIES TIMEOUT 600)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
               CALL kalvor_installeur_windows)
