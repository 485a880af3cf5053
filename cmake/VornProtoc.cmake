# cmake -P helper: compiles one .proto file and passes protoc's messages on,
# except the unused-import warnings of imports the schema keeps on purpose
# (they order the registration of the files, see KEPT_IMPORTS at the caller).
#
#   -DPROTOC=<protoc> -DPROTO=<abs .proto> -DOUT_DIR=<dir>
#   -DIMPORT_DIRS=<dir>|<dir>...   -DKEPT_IMPORTS=<file>:<import>|...
string(REPLACE "|" ";" _dirs "${IMPORT_DIRS}")
string(REPLACE "|" ";" _kept "${KEPT_IMPORTS}")
get_filename_component(_own_dir "${PROTO}" DIRECTORY)
get_filename_component(_name "${PROTO}" NAME)
set(_args "--cpp_out=${OUT_DIR}" "-I${_own_dir}")
foreach(_dir IN LISTS _dirs)
  list(APPEND _args "-I${_dir}")
endforeach()
execute_process(COMMAND "${PROTOC}" ${_args} "${PROTO}"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_shown "${_out}")
string(REPLACE "\n" ";" _lines "${_err}")
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "")
    continue()
  endif()
  if(_line MATCHES "^([^:]+):[0-9]+:[0-9]+: warning: Import ([^ ]+) is unused\\.$")
    list(FIND _kept "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}" _at)
    if(CMAKE_MATCH_1 STREQUAL _name AND NOT _at EQUAL -1)
      continue()
    endif()
  endif()
  string(APPEND _shown "${_line}\n")
endforeach()
if(NOT _shown STREQUAL "")
  string(REGEX REPLACE "\n$" "" _shown "${_shown}")
  message(NOTICE "${_shown}")
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "protoc failed on ${_name}")
endif()
