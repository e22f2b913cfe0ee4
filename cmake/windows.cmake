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

add_subdirectory(comum)
add_subdirectory(ui)
add_subdirectory(plataforma/win32)
add_subdirectory(launcher)

# The launcher: a GUI program with a wide entry point. Its imports are
# Windows' own DLLs and libgcrypt beside it; everything loaded later comes
# from the system folder only (plataforma/win32/bibliotecas.cpp).
add_executable(QuorvintelLauncher WIN32 plataforma/win32/programa.cpp ${QUORVINTEL_RECURSOS})
target_link_libraries(QuorvintelLauncher PRIVATE plataforma_win32 launcher)
target_link_options(QuorvintelLauncher PRIVATE -municode)
add_dependencies(QuorvintelLauncher icone_win32)

# The per-user installer (NSIS), with the program stripped of its debug
# information and libgcrypt's DLLs and licence beside it.
find_program(MAKENSIS makensis REQUIRED)
set(instalacao ${CMAKE_BINARY_DIR}/instalacao)
set(QUORVINTEL_INSTALADOR ${CMAKE_BINARY_DIR}/QuorvintelLauncher-${PROJECT_VERSION}-instalador.exe)
add_custom_command(
  OUTPUT ${QUORVINTEL_INSTALADOR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${instalacao}
  COMMAND ${CMAKE_STRIP} -o ${instalacao}/QuorvintelLauncher.exe $<TARGET_FILE:QuorvintelLauncher>
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVINTEL_DLLS_GCRYPT} ${instalacao}
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/libgcrypt-mingw-w64-dev/copyright ${instalacao}/LICENCA-libgcrypt.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/plataforma/win32/icone.ico ${instalacao}/icone.ico
  COMMAND ${MAKENSIS} -V2 -DVERSAO=${PROJECT_VERSION} -DPROGRAMAS=${instalacao} -DSAIDA=${QUORVINTEL_INSTALADOR}
          ${CMAKE_SOURCE_DIR}/plataforma/win32/instalador/quorvintel.nsi
  DEPENDS QuorvintelLauncher icone_win32 ${CMAKE_SOURCE_DIR}/plataforma/win32/instalador/quorvintel.nsi
  COMMENT "Building the installer"
  VERBATIM)
add_custom_target(instalador ALL DEPENDS ${QUORVINTEL_INSTALADOR})

add_subdirectory(testes/win32)
