# Cross build for 64-bit Windows with MinGW-w64 (posix threads: std::thread
# and std::mutex need them), e.g. on Debian with g++-mingw-w64-x86-64-posix:
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DQUORVANE_GUI=OFF -DQUORVANE_GMP_TESTS=OFF
# The tests run under wine (CMAKE_CROSSCOMPILING_EMULATOR) when it is there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVANE_MINGW_PREFIX x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${QUORVANE_MINGW_PREFIX}-gcc-posix ${QUORVANE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUORVANE_MINGW_PREFIX}-g++-posix ${QUORVANE_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUORVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW runtime (libstdc++, libgcc, winpthread) linked in, so the .exe
# and .dll files need no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# OpenMP's runtime (the library's threads) as the static archive too: CMake
# would pick the import library of libgomp-1.dll.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgomp.a
                OUTPUT_VARIABLE QUORVANE_MINGW_GOMP OUTPUT_STRIP_TRAILING_WHITESPACE)
if(EXISTS "${QUORVANE_MINGW_GOMP}")
  set(OpenMP_gomp_LIBRARY "${QUORVANE_MINGW_GOMP}" CACHE FILEPATH "OpenMP runtime, static")
endif()

find_program(QUORVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})
endif()
