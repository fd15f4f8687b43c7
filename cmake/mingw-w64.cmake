# What both Windows cross builds share: Debian's mingw-w64 with posix
# threads, for the triplet the including toolchain file sets.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${THERMAPORT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${THERMAPORT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${THERMAPORT_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${THERMAPORT_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${THERMAPORT_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${THERMAPORT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into each program, so that it
# needs no DLL beyond the system's (and the driver's).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
