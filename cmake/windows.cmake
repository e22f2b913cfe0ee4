# The Windows build (preset "windows", toolchain cmake/mingw-w64-x86_64.cmake):
# the Win32 + WebView2 backend, the launcher executable with its resources,
# and the tests, which CTest runs through Wine (scripts/testar-windows).
enable_language(RC)
enable_testing()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(Threads REQUIRED)

# GoogleTest built for Windows from Debian's sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_subdirectory(ui)
add_subdirectory(plataforma/win32)
add_subdirectory(testes/win32)
