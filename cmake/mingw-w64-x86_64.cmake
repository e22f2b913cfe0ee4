# Cross-building the Windows launcher on Debian with mingw-w64.
#
# The posix thread variant of the compilers is the one with std::thread,
# std::mutex and std::jthread; the default (win32) variant lacks them in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefixo x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefixo}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefixo}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefixo}-windres)
set(CMAKE_AR ${mingw_prefixo}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_prefixo}-ranlib CACHE FILEPATH "")

# Libraries and headers come from the mingw tree only; programs (python3,
# the compilers themselves) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefixo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C++ runtime, winpthreads and libgcc are
# linked in, so nothing but Windows' own DLLs (and any library shipped beside
# the program on purpose) is needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows test programs through Wine.
find_program(QUORVINTEL_WINE NAMES wine64 wine)
if(QUORVINTEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVINTEL_WINE})
endif()
