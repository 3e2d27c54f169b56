# The Windows executable's resources: application icon (group 32512), version
# block and side-by-side manifest, compiled by windres from
# src/app/resources_win32.rc.
#
# Their values are the manifest's own constants (manifest/resources.hpp): a
# small tool built for the build machine (tools/resource_values.cpp) writes them
# out as macros for the resource script, as the manifest file and as the icon
# sizes. The icon is assembled from icons/ by tools/make_icon_group.py.
#
#   orv_add_windows_resources(<target>)   links the resources into <target>,
#                                         an executable (the program, a probe)
#
# The resources are one object library, orv_resources_win32, so every
# executable gets the same compiled object. An executable takes at most one
# icon script: windres numbers the icon images from 1 in each script, so two
# would clash at link time.
if(NOT WIN32)
  return()
endif()

enable_language(RC)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The tool runs on the build machine, so it is built with its compiler, not the
# cross compiler.
find_program(ORV_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
  DOC "C++ compiler of the build machine, for tools/resource_values.cpp")
if(NOT ORV_HOST_CXX)
  message(FATAL_ERROR "The Windows resources need a C++ compiler for the build machine (Debian package g++)")
endif()
find_program(ORV_CONVERT convert NO_CMAKE_FIND_ROOT_PATH
  DOC "ImageMagick's convert: makes an icon size that icons/ lacks")

set(ORV_RESOURCES_DIR ${CMAKE_BINARY_DIR}/resources)
set(orv_values_tool ${ORV_RESOURCES_DIR}/resource_values)
set(orv_values_outputs
  ${ORV_RESOURCES_DIR}/resource_values.h
  ${ORV_RESOURCES_DIR}/orvanel.manifest
  ${ORV_RESOURCES_DIR}/icon_sizes.txt)

add_custom_command(
  OUTPUT ${orv_values_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_RESOURCES_DIR}
  COMMAND ${ORV_HOST_CXX} -std=c++20 -O1 -Wall -Wextra
          -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/src
          -MD -MF ${orv_values_tool}.d -MT ${orv_values_tool}
          ${PROJECT_SOURCE_DIR}/tools/resource_values.cpp -o ${orv_values_tool}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/resource_values.cpp
  DEPFILE ${orv_values_tool}.d
  COMMENT "Building the resource values tool for the build machine"
  VERBATIM)
add_custom_command(
  OUTPUT ${orv_values_outputs}
  COMMAND ${orv_values_tool} ${ORV_RESOURCES_DIR}
  DEPENDS ${orv_values_tool}
  COMMENT "Writing the resource values from the manifest"
  VERBATIM)

file(GLOB orv_icon_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/icons/*.png ${PROJECT_SOURCE_DIR}/icons/*.ico)
set(orv_convert_arg "")
if(ORV_CONVERT)
  set(orv_convert_arg --convert ${ORV_CONVERT})
endif()
add_custom_command(
  OUTPUT ${ORV_RESOURCES_DIR}/orvanel.ico
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon_group.py
          --sizes ${ORV_RESOURCES_DIR}/icon_sizes.txt --icons ${PROJECT_SOURCE_DIR}/icons
          --out ${ORV_RESOURCES_DIR}/orvanel.ico --images ${ORV_RESOURCES_DIR}/icon-images
          ${orv_convert_arg}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon_group.py ${ORV_RESOURCES_DIR}/icon_sizes.txt ${orv_icon_sources}
  COMMENT "Assembling the application icon from icons/"
  VERBATIM)

set(orv_rc ${PROJECT_SOURCE_DIR}/src/app/resources_win32.rc)
# windres writes no dependency file: the script's inputs are named here.
set_source_files_properties(${orv_rc} PROPERTIES
  OBJECT_DEPENDS "${orv_values_outputs};${ORV_RESOURCES_DIR}/orvanel.ico")
add_library(orv_resources_win32 OBJECT ${orv_rc})
# windres looks for the files a script names in its include folders too.
target_include_directories(orv_resources_win32 PRIVATE ${ORV_RESOURCES_DIR})

function(orv_add_windows_resources target)
  target_link_libraries(${target} PRIVATE orv_resources_win32)
endfunction()
