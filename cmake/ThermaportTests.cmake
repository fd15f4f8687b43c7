# GoogleTest and test registration for the native and the Windows build.
#
# Natively each test case is its own ctest entry. The Windows build runs its
# test programs under Wine, which takes about a second to start, so there a
# program is registered as one entry.

if(WIN32)
  # No cross-built GoogleTest is packaged: build Debian's sources with our
  # toolchain.
  set(THERMAPORT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest and GTest::gtest_main, as the package does.
  add_subdirectory(${THERMAPORT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(WineTests)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# What the programs under test keep of their own (the copies of an
# upgrade's image) goes to the build's folder, never to the user's: every
# native test entry gets this ENVIRONMENT_MODIFICATION.
set(THERMAPORT_TEST_STATE_HOME "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state")

# A GoogleTest program: each case its own entry natively, the whole program
# one Wine run on Windows.
#   thermaport_add_gtest(<target> [PROPERTIES <test properties>...])
function(thermaport_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  if(WIN32)
    thermaport_add_wine_test(${target} COMMAND ${target} PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${target} PROPERTIES ${arg_PROPERTIES} ENVIRONMENT_MODIFICATION
                         ${THERMAPORT_TEST_STATE_HOME})
  endif()
endfunction()
