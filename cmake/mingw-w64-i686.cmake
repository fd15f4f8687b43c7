# Cross build for 32-bit Windows, the program people download: it runs on
# every Windows, and binds the 32-bit FTD2XX.DLL that the controller's driver
# package installs on every Windows.
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(THERMAPORT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
