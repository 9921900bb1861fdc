# Cross-compiles Tavorine for 64-bit Windows with Debian's MinGW-w64 (the posix thread model,
# so that std::thread and std::mutex work), linked statically so that each .exe runs without
# a DLL beside it. Programs built here run under Wine, which CTest uses to run the tests.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVORINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVORINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVORINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVORINE_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW-w64 tree only; programs run here.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVORINE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's `wine` wraps the wine64 loader when the 32-bit one is not installed.
find_program(TAVORINE_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(TAVORINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVORINE_WINE})
endif()
