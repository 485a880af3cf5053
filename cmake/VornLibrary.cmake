# vorn_add_library(<target> [SHARED|STATIC] [LIBS <libs...>])
#
# Builds every source below the calling folder into one library. The folder
# itself is the public include root, so users write "httpclient/httpclient.h".
# Sources are globbed so that a new unit needs no edit here; CONFIGURE_DEPENDS
# makes the build notice added files.
function(vorn_add_library target)
  cmake_parse_arguments(L "SHARED;STATIC" "EXPORT_DEFINE" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.c"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  foreach(_pattern IN LISTS L_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${_pattern}")
  endforeach()
  set(_kind SHARED)
  if(L_STATIC)
    set(_kind STATIC)
  endif()
  add_library(${target} ${_kind} ${_sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  if(L_EXPORT_DEFINE)
    target_compile_definitions(${target} PRIVATE ${L_EXPORT_DEFINE})
  endif()
  if(L_LIBS)
    target_link_libraries(${target} PUBLIC ${L_LIBS})
  endif()
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  # Automoc of an existing build folder (Ninja) does not notice headers that a
  # re-glob added: when the source list changes, drop its timestamp so that it
  # runs again.
  set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(REPLACE ";" "\n" _listing "${_sources}")
  set(_old "")
  if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _old)
  endif()
  if(NOT _old STREQUAL _listing)
    file(WRITE "${_stamp}" "${_listing}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()
