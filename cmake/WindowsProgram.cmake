# What makes a program a Windows desktop program: the GUI subsystem (no
# console window), the version record, the manifest and the program icon.

set(THERMAPORT_PRODUCT_VERSION 1.0.0.0)  # the product's; the file's is the project's
set(THERMAPORT_PROGRAM_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/thermaport.ico)

#   thermaport_windows_program(<target>)
function(thermaport_windows_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(THERMAPORT_RC_ARCHITECTURE amd64)
  else()
    set(THERMAPORT_RC_ARCHITECTURE x86)
  endif()
  set(THERMAPORT_RC_NAME ${target})
  set(THERMAPORT_RC_FILE ${target}.exe)
  set(THERMAPORT_RC_FILE_VERSION_TEXT ${PROJECT_VERSION})
  set(THERMAPORT_RC_PRODUCT_VERSION_TEXT ${THERMAPORT_PRODUCT_VERSION})
  string(REPLACE "." "," THERMAPORT_RC_FILE_VERSION ${PROJECT_VERSION})
  string(REPLACE "." "," THERMAPORT_RC_PRODUCT_VERSION ${THERMAPORT_PRODUCT_VERSION})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(THERMAPORT_RC_MANIFEST ${dir}/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest
                 ${THERMAPORT_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/program.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/program.rc)
  # Source properties belong to a directory: set them where the target is,
  # or a changed manifest or icon would not rebuild its resources.
  set_property(SOURCE ${dir}/program.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${THERMAPORT_RC_MANIFEST} ${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in
               ${THERMAPORT_PROGRAM_ICON})
endfunction()
