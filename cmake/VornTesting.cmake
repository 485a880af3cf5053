# vorn_add_test(<name> SOURCES <files...> LIBS <libs...> [MARKET_TIME] [WIDGETS] [XVFB] [TIMEOUT <s>]
#               [ARGS <test functions...>])
#
# One Qt Test executable registered with CTest, headless, with a pinned time
# zone. MARKET_TIME registers it a second time under UTC, so code that turns
# instants into exchange days and clock times is checked on a machine that is
# not in China Standard Time as well. ARGS names the test functions CTest
# runs under <name> (all of them when empty). WIDGETS is for tests that create a
# QApplication: the leak checker then unwinds fully, so that the offscreen
# plugin's own leak can be told from ours. XVFB runs it on a private X server
# (tests/helpers/run-on-xvfb.sh) with the xcb platform, for windows that the
# offscreen platform cannot show, such as web pages and embedded foreign
# windows.
set(VORN_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=${PROJECT_SOURCE_DIR}/tests/asan.supp"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

function(vorn_add_test name)
  cmake_parse_arguments(T "MARKET_TIME;WIDGETS;XVFB" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  # Opened at run time by VornCore, linked by nothing: built beside any test.
  add_dependencies(${name} VornCurlReply)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/peers" "${PROJECT_SOURCE_DIR}/tests/helpers")
  target_compile_definitions(${name} PRIVATE
    VORN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VORN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # No test draws with OpenGL; on X the GLX integration leaks 128 bytes from
  # Mesa, unloaded before exit so that no suppression can name it.
  # No test has a session bus. Without an address, the first look for one
  # (Qt's accessibility bridge, when a window shows on X) forks dbus-launch
  # from a process full of threads, and under the sanitizers that child has
  # been seen to hang before its exec, with the test waiting on it for good.
  set(_env QT_QPA_PLATFORM=offscreen QT_XCB_GL_INTEGRATION=none DBUS_SESSION_BUS_ADDRESS=disabled:
    ${VORN_SANITIZER_ENV})
  if(T_WIDGETS)
    list(TRANSFORM _env REPLACE "^(ASAN_OPTIONS=.*)$" "\\1:fast_unwind_on_malloc=0")
  endif()
  set(_command ${name})
  if(T_XVFB)
    list(TRANSFORM _env REPLACE "^QT_QPA_PLATFORM=offscreen$" "QT_QPA_PLATFORM=xcb")
    # The system's X keyboard library hands strndup a string without its
    # terminator inside the bound; the strict check reports that as an overflow.
    list(TRANSFORM _env REPLACE ":strict_string_checks=1" "")
    set(_command "${PROJECT_SOURCE_DIR}/tests/helpers/run-on-xvfb.sh" 1280x1024x24 $<TARGET_FILE:${name}>)
  endif()
  # A test function that hangs is stopped by Qt Test before CTest would kill
  # the whole test (a minute, or a quarter of the bound, earlier), so the
  # output shows every thread's stack (gdb).
  math(EXPR _margin "${T_TIMEOUT} / 4")
  if(_margin GREATER 60)
    set(_margin 60)
  endif()
  math(EXPR _function_ms "(${T_TIMEOUT} - ${_margin}) * 1000")
  list(APPEND _env QTEST_FUNCTION_TIMEOUT=${_function_ms})
  # The web engine keeps its profile (cookies, disk cache) below the XDG
  # folders: a profile of the test's own, rather than the user's, which
  # other web tests running at once would lock and fill meanwhile.
  if(T_LIBS MATCHES "VornWebengine")
    list(APPEND _env "XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/profile/data"
      "XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/profile/cache")
  endif()
  add_test(NAME ${name} COMMAND ${_command} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${_env};TZ=Asia/Shanghai" TIMEOUT ${T_TIMEOUT})
  if(T_MARKET_TIME)
    add_test(NAME ${name}_utc COMMAND ${_command})
    set_tests_properties(${name}_utc PROPERTIES
      ENVIRONMENT "${_env};TZ=UTC" TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# vorn_add_program_test(<name> [TIMEOUT <s>] [ARGS <test functions...>])
#
# A window test that starts the real program (and its web program) against
# the Python quote peer on a private X server of its own, from <name>.cpp.
# Only where the program is part of the build.
function(vorn_add_program_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "ARGS" ${ARGN})
  if(NOT TARGET Tarvo)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 400)
  endif()
  vorn_add_test(${name}
    SOURCES ${name}.cpp
    LIBS VornQuotePeer Qt5::Core Qt5::Gui Qt5::Network
    TIMEOUT ${T_TIMEOUT} ARGS ${T_ARGS})
  target_compile_definitions(${name} PRIVATE TARVO_BINARY="$<TARGET_FILE:Tarvo>"
    WEB_PROGRAM_BINARY="$<TARGET_FILE:vornWebengine>")
  add_dependencies(${name} Tarvo vornWebengine VornSkinBlack VornSkinWhite)
endfunction()
