# Running the Windows build's programs under Wine, in a Wine prefix of the
# build's own (created on first use, no network needed): a win32 prefix run by
# Wine's 32-bit loader and server for the 32-bit build, a win64 prefix run by
# the 64-bit ones for the 64-bit build. Each build names its loader and
# server itself, so what runs does not depend on which of Debian's wine32 and
# wine64 are installed beside each other.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(THERMAPORT_WINEARCH win64)
  set(wine_bits 64)
else()
  set(THERMAPORT_WINEARCH win32)
  set(wine_bits 32)
endif()
# Debian installs both under /usr/lib/wine; the 32-bit loader is plain "wine".
set(wine_loader_names wine)
if(wine_bits EQUAL 64)
  set(wine_loader_names wine64)
endif()
find_program(THERMAPORT_WINE NAMES ${wine_loader_names} PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
find_program(THERMAPORT_WINESERVER NAMES wineserver${wine_bits} PATHS /usr/lib/wine NO_DEFAULT_PATH
             REQUIRED)
set(THERMAPORT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
# ctest puts it in front of every test command that names one of our
# executables.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The Windows form of a path on the build machine (Wine maps / to drive Z:).
function(thermaport_wine_path out path)
  string(REPLACE "/" "\\" windows "Z:${path}")
  set(${out} "${windows}" PARENT_SCOPE)
endfunction()

# One ctest entry that runs a Windows program under Wine.
#   thermaport_add_wine_test(<name> COMMAND <target or program> [args...]
#       [DLL_DIRS <dirs where Wine also looks for DLLs>...]
#       [ENVIRONMENT <VAR=value>...]
#       [WINDOW_MANAGER]          run with a window manager on the display
#       [PROPERTIES <test properties>...])
# Tests run on the display the caller provides (scripts/test.sh --windows
# starts a private Xvfb). Tests that show windows hold the DISPLAY resource so
# that they do not take each other's focus.
function(thermaport_add_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW_MANAGER" ""
                        "COMMAND;DLL_DIRS;ENVIRONMENT;PROPERTIES")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "thermaport_add_wine_test(${name}): COMMAND is required")
  endif()
  set(command ${arg_COMMAND})
  if(arg_WINDOW_MANAGER)
    list(GET command 0 program)
    if(TARGET ${program})
      list(POP_FRONT command)
      set(command ${CMAKE_SOURCE_DIR}/cmake/with-window-manager ${CMAKE_BINARY_DIR}/wine-run
                  $<TARGET_FILE:${program}> ${command})
    else()
      set(command ${CMAKE_SOURCE_DIR}/cmake/with-window-manager ${command})
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${command})

  set(environment ${arg_ENVIRONMENT})
  if(arg_DLL_DIRS)
    set(windows_dirs "")
    foreach(dir IN LISTS arg_DLL_DIRS)
      thermaport_wine_path(windows_dir ${dir})
      list(APPEND windows_dirs ${windows_dir})
    endforeach()
    # WINEPATH is a ;-separated list: escape it for the property list.
    string(REPLACE ";" "\\;" windows_dirs "${windows_dirs}")
    list(APPEND environment "WINEPATH=${windows_dirs}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 120)
  if(environment)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  if(arg_WINDOW_MANAGER)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
