# Small helpers that keep the per-folder CMake files short.

# Leaves out of the list `var` the files of the other operating system: those
# whose names end in _<os><suffix> (a regular expression) for the system not
# built for.
#
#   orv_keep_this_os(srcs "\\.cpp")   # drops foo_win32.cpp on Linux
function(orv_keep_this_os var suffix)
  set(files ${${var}})
  if(ORV_OS STREQUAL "win32")
    list(FILTER files EXCLUDE REGEX "_posix${suffix}$")
  else()
    list(FILTER files EXCLUDE REGEX "_win32${suffix}$")
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# A folder of platform-neutral logic becomes one static library made of every
# .cpp file in it. A file named for an operating system (_posix, _win32) is the
# one small piece of OS access the logic needs, and only the current system's is
# taken; toolkit files (_gtk) belong to the program and are left out here, as
# are the files named after EXCLUDE.
#
#   orv_logic_library(orv_lib EXCLUDE run_application.cpp LINK orv_url)
function(orv_logic_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;LINK")
  list(APPEND arg_LINK ${arg_UNPARSED_ARGUMENTS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_gtk\\.cpp$")
  orv_keep_this_os(srcs "\\.cpp")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC orv_base ${arg_LINK})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE orv_base ${arg_LINK})
  endif()
endfunction()

# The files of the calling folder that only make sense in the running program
# (they drive the window shell or the toolkit), as one static library that
# src/app links into the program's body. The caller names this platform's
# files itself (with ${ORV_OS} and ${ORV_PLATFORM}); nothing is built when the
# program is not.
#
#   orv_program_library(orv_lib_program SOURCES main_window.cpp LINK orv_lib)
function(orv_program_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  if(NOT ORV_BUILD_APP)
    return()
  endif()
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PUBLIC orv_base orv_shell_${ORV_PLATFORM} ${arg_LINK})
endfunction()

# Every *_test.cpp file in the calling folder becomes one GoogleTest program and
# one CTest test, linked with the given libraries; the files named after
# EXCLUDE are left out (a test whose reference is missing on this platform), as
# are the tests of another system's files (*_posix_test.cpp, *_win32_test.cpp).
#
#   orv_unit_tests(orv_url EXCLUDE idna_icu_test.cpp)
function(orv_unit_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "EXCLUDE")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # A test of one system's files is named for it (fd_posix_test.cpp).
  orv_keep_this_os(tests "_test\\.cpp")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${arg_UNPARSED_ARGUMENTS})
    target_compile_definitions(${name} PRIVATE
      ORV_TESTDATA_DIR="${ORV_HOST_ROOT}${PROJECT_SOURCE_DIR}/tests/data"
      ORV_SOURCE_DIR="${ORV_HOST_ROOT}${PROJECT_SOURCE_DIR}"
      ORV_TEST_PROGRAM="$<TARGET_FILE_NAME:${name}>")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
    if(COMMAND orv_wine_test)
      orv_wine_test(${name})
    endif()
  endforeach()
endfunction()

# orv_json: nlohmann-json (header-only). A native build takes Debian's package
# config. Its config adds -I/usr/include, which would pull glibc's headers into
# a cross build, so there the target's include folder holds only a copy of
# nlohmann/.
function(orv_find_json)
  if(TARGET orv_json)
    return()
  endif()
  add_library(orv_json INTERFACE IMPORTED GLOBAL)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json REQUIRED)
    target_link_libraries(orv_json INTERFACE nlohmann_json::nlohmann_json)
    return()
  endif()
  find_path(ORV_JSON_HOST_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ORV_JSON_HOST_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (Debian package nlohmann-json3-dev)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/json-include)
  file(COPY ${ORV_JSON_HOST_INCLUDE}/nlohmann DESTINATION ${dir})
  target_include_directories(orv_json INTERFACE ${dir})
endfunction()

# A unit test with a case that runs a page script in Node.js against a fake
# page: Node is a dependency of that test (scripts/setup installs it), passed
# to it as ORV_NODE, empty when it was not found, which fails the case. A
# cross-build's tests run under Wine, which has no Node; the script is the same
# text there, so that case is left out of the Windows run, by name.
#
#   orv_node_test(message_bridge_test MessageBridgeScript.InAFakePage)
function(orv_node_test target gtest_case)
  if(NOT TARGET ${target})
    return()
  endif()
  set(node "")
  if(CMAKE_CROSSCOMPILING)
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${gtest_case}")
  else()
    find_program(ORV_NODE_PROGRAM NAMES node nodejs DOC "Node.js, which runs the page scripts' tests")
    if(ORV_NODE_PROGRAM)
      set(node "${ORV_NODE_PROGRAM}")
    else()
      message(WARNING "Node.js was not found: ${target} will fail. Install it (scripts/setup does).")
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE ORV_NODE="${node}")
endfunction()
