# Without the USB backend there is no `thermaport`: on the simulated bus it
# could only ever say that no controller is there. The demo stays.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DTHERMAPORT_BUILD_USB=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with THERMAPORT_BUILD_USB=OFF failed:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH} --target help
                RESULT_VARIABLE result OUTPUT_VARIABLE targets ERROR_VARIABLE targets)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the targets failed:\n${targets}")
endif()
if(NOT targets MATCHES "(^|\n)[.][.][.] thermaport-demo[: ]*(\n|$)")
  message(FATAL_ERROR "thermaport-demo is missing from the targets:\n${targets}")
endif()
if(targets MATCHES "(^|\n)[.][.][.] thermaport[: ]*(\n|$)")
  message(FATAL_ERROR "a program named thermaport is built without the USB backend")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
