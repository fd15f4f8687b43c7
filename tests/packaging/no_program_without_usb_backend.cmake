# Without the USB backend there is no `thermaport`: on the simulated bus it
# could only ever say that no controller is there. The demo stays.
#
# The targets are read from CMake's file API, which every generator writes
# alike (a `help` target's output is the Makefile generator's own).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(WRITE "${SCRATCH}/.cmake/api/v1/query/codemodel-v2" "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DTHERMAPORT_BUILD_USB=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with THERMAPORT_BUILD_USB=OFF failed:\n${out}")
endif()

file(GLOB index "${SCRATCH}/.cmake/api/v1/reply/codemodel-v2-*.json")
if(NOT index)
  message(FATAL_ERROR "CMake wrote no code model in ${SCRATCH}")
endif()
file(READ "${index}" model)
string(JSON count LENGTH "${model}" configurations 0 targets)
set(targets "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${model}" configurations 0 targets ${i} name)
  list(APPEND targets "${name}")
endforeach()
if(NOT "thermaport-demo" IN_LIST targets)
  message(FATAL_ERROR "thermaport-demo is missing from the targets: ${targets}")
endif()
if("thermaport" IN_LIST targets)
  message(FATAL_ERROR "a program named thermaport is built without the USB backend")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
