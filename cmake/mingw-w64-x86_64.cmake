# Cross build of rvorpex.exe for 64-bit Windows with MinGW-w64 on Linux:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRVORPEX_TESTS=OFF
# The executable is linked statically (see CMakeLists.txt), so it needs no DLL
# beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RVORPEX_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${RVORPEX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${RVORPEX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${RVORPEX_MINGW_PREFIX}-windres)

# Headers and libraries come from the MinGW-w64 sysroot only; programs run at
# build time come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RVORPEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
