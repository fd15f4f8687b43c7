# Check a Windows program file's version record and manifest as the file
# holds them, read with wrestool on the build machine: no Windows (and no
# Wine) needed, so it also runs where the program itself cannot.
# Run with cmake -P and these -D settings:
#   WRESTOOL, FILE       the wrestool to use and the program file to check
#   FILE_VERSION         the file version, a.b.c.d
#   ARCHITECTURE         the manifest's processorArchitecture: x86 or amd64

cmake_minimum_required(VERSION 3.25)

get_filename_component(shown ${FILE} NAME)
set(failures "")

function(extract out type)
  execute_process(COMMAND ${WRESTOOL} -x --raw --type=${type} ${FILE}
                  OUTPUT_FILE ${out} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${shown}: ${WRESTOOL} could not read resources of type ${type}")
  endif()
endfunction()

# Text as UTF-16LE hex digits, as the version record stores its strings.
function(utf16_hex out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A 32-bit number as little-endian hex digits.
function(le32_hex out value)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 2 -1 value)
  string(LENGTH "${value}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  set(value "${zeros}${value}")
  set(hex "")
  foreach(at 6 4 2 0)
    string(SUBSTRING "${value}" ${at} 2 byte)
    string(APPEND hex "${byte}")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${shown}.resources)
file(MAKE_DIRECTORY ${scratch})

# The manifest (RT_MANIFEST, 24).
extract(${scratch}/manifest.xml 24)
file(READ ${scratch}/manifest.xml manifest)
if(manifest STREQUAL "")
  string(APPEND failures "\n  no manifest")
else()
  if(NOT manifest MATCHES "name=\"Quorvex.Thermaport\"[^>]*processorArchitecture=\"([^\"]*)\"")
    string(APPEND failures "\n  the manifest names no architecture for the program")
  elseif(NOT CMAKE_MATCH_1 STREQUAL ARCHITECTURE)
    string(APPEND failures
           "\n  the manifest names architecture ${CMAKE_MATCH_1}, the file is ${ARCHITECTURE}")
  endif()
  foreach(wanted "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
                 "requestedExecutionLevel level=\"asInvoker\"")
    string(FIND "${manifest}" "${wanted}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  the manifest lacks ${wanted}")
    endif()
  endforeach()
  if(manifest MATCHES "dpiAware")
    string(APPEND failures "\n  the manifest asks for display-scaling awareness")
  endif()
endif()

# The version record (RT_VERSION, 16): its fixed part and its strings.
extract(${scratch}/version.bin 16)
file(READ ${scratch}/version.bin record HEX)
string(REPLACE "." ";" parts "${FILE_VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
list(GET parts 3 build)
le32_hex(file_ms "(${major} << 16) | ${minor}")
le32_hex(file_ls "(${patch} << 16) | ${build}")
le32_hex(product_ms "1 << 16")  # the product's version, 1.0.0.0
le32_hex(product_ls "0")
# VS_FIXEDFILEINFO: signature, structure version, then the four numbers.
if(NOT record MATCHES "bd04effe00000100${file_ms}${file_ls}${product_ms}${product_ls}")
  string(APPEND failures "\n  the version record's numbers are not ${FILE_VERSION} / 1.0.0.0")
endif()
foreach(pair "FileVersion=${FILE_VERSION}" "ProductVersion=1.0.0.0"
             "FileDescription=Thermaport Utility" "CompanyName=Quorvex" "ProductName=Thermaport"
             "Comments=Used to update USB setting to allow generic USB driver")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  utf16_hex(key_hex "${key}")
  utf16_hex(value_hex "${value}")
  # The key, its terminator, padding to 32 bits, the value and its terminator.
  if(NOT record MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    string(APPEND failures "\n  the version record lacks ${key} \"${value}\"")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${shown}:${failures}")
endif()
message(STATUS "${shown}: manifest for ${ARCHITECTURE}, version ${FILE_VERSION}")
