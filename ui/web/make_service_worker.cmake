# Write <page_dir>/service-worker.js from its template: the list of the
# page's files for the worker to keep, and a name for its cache made from
# their contents, so that each build with other files is a new worker.
#   cmake -Dpage_dir=<dir> -Dtemplate=<service-worker.js.in> [-Doutput=<file>]
#         -P make_service_worker.cmake
# The worker is written to <dir>/service-worker.js, or to <file>.
file(GLOB files RELATIVE ${page_dir} ${page_dir}/*)
list(REMOVE_ITEM files service-worker.js index.html)
list(SORT files)
set(hashes "")
set(PAGE_FILES "\"./\"")
file(SHA256 ${page_dir}/index.html hash)
string(APPEND hashes ${hash})
foreach(name IN LISTS files)
  file(SHA256 ${page_dir}/${name} hash)
  string(APPEND hashes "${name}${hash}")
  string(APPEND PAGE_FILES ", \"${name}\"")
endforeach()
string(SHA256 PAGE_FILES_HASH "${hashes}")
string(SUBSTRING ${PAGE_FILES_HASH} 0 16 PAGE_FILES_HASH)
if(NOT output)
  set(output ${page_dir}/service-worker.js)
endif()
configure_file(${template} ${output} @ONLY)
