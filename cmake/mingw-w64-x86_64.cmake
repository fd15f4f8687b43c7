# Cross build for 64-bit Windows: the same program, binding the vendor's
# 64-bit FTD2XX.DLL.
#   cmake -S . -B build-windows-x64 --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(THERMAPORT_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
