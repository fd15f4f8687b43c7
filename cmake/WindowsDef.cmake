# Module-definition (.def) files for the Windows build's pointer width.
#
# The files are written for 32-bit Windows, where a stdcall name carries its
# argument size (FT_OpenEx@12). 64-bit Windows has one calling convention
# and no such decoration, so there the suffixes are dropped.
#   thermaport_windows_def(<out var> <def file>)
function(thermaport_windows_def out def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${out} ${def} PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${def} lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^;")
      string(REGEX REPLACE "@[0-9]+" "" line "${line}")
    endif()
    string(APPEND text "${line}\n")
  endforeach()
  get_filename_component(name ${def} NAME)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(CONFIGURE OUTPUT ${generated} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(${out} ${generated} PARENT_SCOPE)
endfunction()
