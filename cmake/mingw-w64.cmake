# Toolchain file for a native Windows build (x86-64) with Debian's mingw-w64 cross compiler
# (g++-mingw-w64-x86-64-posix, the variant with POSIX threads, which GoogleTest needs):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-win
#
# Every program is linked statically (the C and C++ runtimes and winpthreads), so toktxt.exe
# needs no DLL beyond Windows' own. ctest runs the test programs under wine64 when it is
# installed (Debian's wine64); WINEPREFIX and WINEDEBUG are taken from the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOKTXT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOKTXT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOKTXT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOKTXT_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross compiler's own tree only; programs (the build's
# tools) from the machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/${TOKTXT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine64 runs the test programs for ctest, through wine_test.sh beside this file, which runs a
# program again (at most twice, each retry said) when wine itself failed to start it or hung at
# its exit. Debian installs the loader beside its libraries; /usr/bin/wine64 is there only with
# the wine package as well.
find_program(TOKTXT_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
if(TOKTXT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/wine_test.sh ${TOKTXT_WINE64})
endif()
