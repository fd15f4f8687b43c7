# Installs the built tree under several prefixes into a staging root
# (DESTDIR) and checks where the udev rule lands and whether the install
# warns that udev will not read it there.
set(cases
    "/usr|no"
    "/usr/local|no"
    "/opt/thermaport|yes"
    "/usr/local/../local/|no"
    "/home/someone/.local|yes")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 prefix)
  list(GET case 1 warns)
  file(REMOVE_RECURSE "${SCRATCH}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH}
            ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "install under ${prefix} failed:\n${out}")
  endif()

  set(rules_dir "${prefix}/lib/udev/rules.d")
  cmake_path(NORMAL_PATH rules_dir)
  string(REGEX REPLACE "/$" "" rules_dir "${rules_dir}")
  if(NOT EXISTS "${SCRATCH}${rules_dir}/60-thermaport.rules")
    message(FATAL_ERROR "install under ${prefix}: no rule in ${rules_dir}:\n${out}")
  endif()
  # Messages come wrapped: compare with blanks collapsed.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  string(FIND "${out}" "The udev rule went to ${rules_dir}, where udev does not read it" at)
  if(warns AND at EQUAL -1)
    message(FATAL_ERROR "install under ${prefix} does not warn where the rule went:\n${out}")
  elseif(NOT warns AND out MATCHES "udev does not read")
    message(FATAL_ERROR "install under ${prefix} warns though udev reads ${rules_dir}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
