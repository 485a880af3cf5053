# The skins' pictures are ours and drawn at build time (captions in the
# program's own CJK face), never shipped as binaries.
add_executable(make_skin_pictures "${PROJECT_SOURCE_DIR}/scripts/skinpictures/make_skin_pictures.cpp")
target_link_libraries(make_skin_pictures PRIVATE Qt5::Gui)
set_target_properties(make_skin_pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
# A runtime folder of its own (private, as Qt wants it), so that a build
# without a desktop session's XDG_RUNTIME_DIR prints no warning about it.
set(_vorn_drawer_runtime "${CMAKE_BINARY_DIR}/tools/runtime")
file(MAKE_DIRECTORY "${_vorn_drawer_runtime}")
file(CHMOD "${_vorn_drawer_runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# vorn_add_skin_resource(<target> SOURCE_DIR <dir> OUTPUT <file.rcc> [PICTURES black|white])
#
# Compiles every file below SOURCE_DIR into one binary Qt resource file,
# each under its path relative to SOURCE_DIR (qss/main.qss -> :/qss/main.qss).
# With PICTURES, the pictures make_skin_pictures draws for that skin join
# them under their own paths (img/...).
function(vorn_add_skin_resource target)
  cmake_parse_arguments(S "" "SOURCE_DIR;OUTPUT;PICTURES" "" ${ARGN})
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
  if(S_PICTURES)
    # The customer-service pop-up shows the number the program ships with.
    set(_service_cfg "${PROJECT_SOURCE_DIR}/shell/cfg/newproduct.json")
    set(_pictures "${CMAKE_CURRENT_BINARY_DIR}/${target}-pictures")
    add_custom_command(OUTPUT "${S_OUTPUT}"
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${_pictures}"
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
              "XDG_RUNTIME_DIR=${_vorn_drawer_runtime}"
              "VORN_SERVICE_CFG=${_service_cfg}"
              $<TARGET_FILE:make_skin_pictures> ${S_PICTURES} "${_pictures}"
      COMMAND Qt5::rcc --binary "${_qrc_file}" "${_pictures}/pictures.qrc" -o "${S_OUTPUT}"
      DEPENDS ${_files} "${_qrc_file}" make_skin_pictures "${_service_cfg}"
      COMMENT "Drawing the ${S_PICTURES} skin's pictures and compiling ${S_OUTPUT}"
      VERBATIM)
  else()
    add_custom_command(OUTPUT "${S_OUTPUT}"
      COMMAND Qt5::rcc --binary "${_qrc_file}" -o "${S_OUTPUT}"
      DEPENDS ${_files} "${_qrc_file}"
      COMMENT "Compiling resource ${S_OUTPUT}"
      VERBATIM)
  endif()
  add_custom_target(${target} ALL DEPENDS "${S_OUTPUT}")
endfunction()

vorn_add_skin_resource(VornSkinBlack
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/skins/black"
  OUTPUT "${VORN_RUNTIME_DIR}/theme-black.rcc"
  PICTURES black)
vorn_add_skin_resource(VornSkinWhite
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/skins/white"
  OUTPUT "${VORN_RUNTIME_DIR}/theme-white.rcc"
  PICTURES white)
