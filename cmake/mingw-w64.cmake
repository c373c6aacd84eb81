# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, so std::thread and std::mutex work), linked statically so that an .exe
# runs without any DLL beside it. The programs built run under Wine's 64-bit
# loader, which is what ctest and gtest_discover_tests use to start them.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZI_BUILD_GUI=OFF
#
# Libraries built for Windows (pugixml, GoogleTest) are found under
# ZI_WINDOWS_PREFIX (scripts/windows.sh installs them there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZI_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZI_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZI_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZI_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ZI_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT ZI_WINE64)
  find_program(ZI_WINE64 NAMES wine64 wine)
endif()
if(ZI_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZI_WINE64})
endif()

set(ZI_WINDOWS_PREFIX "" CACHE PATH "Where the libraries built for Windows are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${ZI_MINGW} ${ZI_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
