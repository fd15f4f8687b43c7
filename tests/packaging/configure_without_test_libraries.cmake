# Configures with BUILD_TESTING=OFF while GoogleTest and Qt's test module
# cannot be found, and checks that nothing looked for umockdev either.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with BUILD_TESTING=OFF failed:\n${out}")
endif()

file(STRINGS ${SCRATCH}/CMakeCache.txt cache)
foreach(entry IN LISTS cache)
  if(entry MATCHES "^(GTest_DIR|GTEST_|UMOCKDEV_|Qt6Test_DIR)")
    message(FATAL_ERROR "BUILD_TESTING=OFF still looked for a test library: ${entry}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
