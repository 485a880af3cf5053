# vorn_add_skin_resource(<target> SOURCE_DIR <dir> OUTPUT <file.rcc>)
#
# Compiles every file below SOURCE_DIR into one binary Qt resource file,
# each under its path relative to SOURCE_DIR (qss/main.qss -> :/qss/main.qss).
function(vorn_add_skin_resource target)
  cmake_parse_arguments(S "" "SOURCE_DIR;OUTPUT" "" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${S_SOURCE_DIR}/*")
  list(SORT _files)
  set(_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
  foreach(_file IN LISTS _files)
    file(RELATIVE_PATH _rel "${S_SOURCE_DIR}" "${_file}")
    string(APPEND _qrc "  <file alias=\"${_rel}\">${_file}</file>\n")
  endforeach()
  string(APPEND _qrc "</qresource>\n</RCC>\n")
  set(_qrc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc.xml")
  file(CONFIGURE OUTPUT "${_qrc_file}" CONTENT "${_qrc}" @ONLY)
  add_custom_command(OUTPUT "${S_OUTPUT}"
    COMMAND Qt5::rcc --binary "${_qrc_file}" -o "${S_OUTPUT}"
    DEPENDS ${_files} "${_qrc_file}"
    COMMENT "Compiling resource ${S_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${S_OUTPUT}")
endfunction()

vorn_add_skin_resource(VornSkinBlack
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/skins/black"
  OUTPUT "${VORN_RUNTIME_DIR}/theme-black.rcc")
vorn_add_skin_resource(VornSkinWhite
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/skins/white"
  OUTPUT "${VORN_RUNTIME_DIR}/theme-white.rcc")
