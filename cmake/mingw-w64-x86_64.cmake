# Cross-build of the Windows program with Debian's MinGW-w64 (posix thread
# model, so std::thread and std::mutex work) and a static runtime: the
# program runs on a bare Windows without any MinGW DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALVOR_CIBLE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALVOR_CIBLE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALVOR_CIBLE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KALVOR_CIBLE_MINGW}-windres)

# Libraries and headers of the target come from the MinGW tree only;
# header-only CMake packages (nlohmann-json) may come from the build
# machine, and programs run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KALVOR_CIBLE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine through this wrapper (CTest and test
# discovery both use it).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-executer.sh)
