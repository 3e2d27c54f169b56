# Small helpers that keep the per-folder CMake files short.

# A folder of platform-neutral logic becomes one static library made of every
# .cpp file in it. A file named for an operating system (_posix, _win32) is the
# one small piece of OS access the logic needs, and only the current system's is
# taken; toolkit files (_gtk) belong to the backend and are left out here.
function(orv_logic_library target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_gtk\\.cpp$")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC orv_base ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE orv_base ${ARGN})
  endif()
endfunction()

# Every *_test.cpp file in the calling folder becomes one GoogleTest program and
# one CTest test, linked with the given libraries.
function(orv_unit_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARGN})
    target_compile_definitions(${name} PRIVATE
      ORV_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
  endforeach()
endfunction()
