# Small helpers that keep the per-folder CMake files short.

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
  if(ORV_OS STREQUAL "win32")
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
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
# EXCLUDE are left out (a test whose reference is missing on this platform).
#
#   orv_unit_tests(orv_url EXCLUDE idna_icu_test.cpp)
function(orv_unit_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "EXCLUDE")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${arg_UNPARSED_ARGUMENTS})
    target_compile_definitions(${name} PRIVATE
      ORV_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
  endforeach()
endfunction()
