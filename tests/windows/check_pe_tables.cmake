# Check a Windows program file's import and export tables, as objdump -p
# reads them. Run with cmake -P and these -D settings (lists comma-separated):
#   OBJDUMP, FILE          the objdump to use and the file to check
#   EXPORTS                exactly these names are exported
#   DRIVER_IMPORTS         exactly these names are imported from FTD2XX.DLL
#   ALLOWED_DLLS           no DLL beyond these is imported (case ignored)
#   SUBSYSTEM              "Windows GUI" or "Windows CUI"
# Every program file must be 32-bit (PE32, i386).

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
endif()
get_filename_component(shown ${FILE} NAME)
set(failures "")

if(NOT dump MATCHES "file format pei-i386" OR NOT dump MATCHES "Magic[\t ]+010b[\t ]+\\(PE32\\)")
  string(APPEND failures "\n  not a 32-bit (PE32, i386) file")
endif()
if(DEFINED SUBSYSTEM AND NOT dump MATCHES "Subsystem[\t ]+[0-9a-f]+[\t ]+\\(${SUBSYSTEM}\\)")
  string(APPEND failures "\n  subsystem is not ${SUBSYSTEM}")
endif()

# Walk the dump line by line: imports come in blocks headed "DLL Name: X",
# exports after the "[Ordinal/Name Pointer] Table" heading.
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(section "")
set(dll "")
set(dlls "")
set(exports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    set(section imports)
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
    list(APPEND dlls ${dll})
    set(imports_${dll} "")
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section exports)
  elseif(line STREQUAL "")
    set(section "")
  elseif(section STREQUAL "imports" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  (.+)$")
    list(APPEND imports_${dll} "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "exports" AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(expect_names what actual expected_csv)
  string(REPLACE "," ";" expected "${expected_csv}")
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    string(REPLACE ";" " " actual "${actual}")
    string(REPLACE ";" " " expected "${expected}")
    set(failures "${failures}\n  ${what}: [${actual}], expected [${expected}]" PARENT_SCOPE)
  endif()
endfunction()

if(DEFINED EXPORTS)
  expect_names("exports" "${exports}" "${EXPORTS}")
endif()
if(DEFINED DRIVER_IMPORTS)
  expect_names("imports from FTD2XX.DLL" "${imports_FTD2XX.DLL}" "${DRIVER_IMPORTS}")
endif()
if(DEFINED ALLOWED_DLLS)
  string(TOUPPER "${ALLOWED_DLLS}" allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  foreach(dll IN LISTS dlls)
    if(NOT dll IN_LIST allowed)
      string(APPEND failures "\n  imports ${dll}, which is not a system DLL")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${shown}:${failures}")
endif()
string(REPLACE ";" " " dlls "${dlls}")
message(STATUS "${shown}: imports from ${dlls}")
