# Build steps that compile files of the source tree into the program.
#
# The pages of a folder are compressed with the `brotli` command-line tool while
# the program is built and land in a generated C++ source as constant byte
# arrays, one asset store entry per file. The tool runs on the build machine, so
# a cross-build (for Windows) needs nothing built for the host.

find_program(ORV_BROTLI_EXECUTABLE brotli
  DOC "Brotli command-line tool, used to compress the embedded pages at build time")
set(ORV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedAssets.cmake)

# The decoder that reads the embedded pages back at run time.
function(orv_find_brotli_decoder)
  if(TARGET orv_brotlidec)
    return()
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ORV_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(orv_brotlidec INTERFACE IMPORTED GLOBAL)
  target_link_libraries(orv_brotlidec INTERFACE PkgConfig::ORV_BROTLIDEC)
endfunction()

# orv_embed_assets(<target> <folder>)
#
# Every file under <folder> becomes one entry of the store returned by
# orv::shell::embedded_assets() (declared in src/shell/asset_store.hpp), keyed
# "/" + its path relative to <folder>, holding a raw Brotli stream. The source
# is regenerated when a file changes and when files are added or removed.
function(orv_embed_assets target folder)
  if(NOT ORV_BROTLI_EXECUTABLE)
    message(FATAL_ERROR "orv_embed_assets: the brotli command-line tool was not found (Debian package 'brotli')")
  endif()
  get_filename_component(folder ${folder} ABSOLUTE)

  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  list(SORT files)
  if(NOT files)
    message(FATAL_ERROR "orv_embed_assets: ${folder} holds no file to embed")
  endif()

  # The file list goes to the build step through a file that is rewritten only
  # when the list changes, so adding or removing a page regenerates the source.
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets)
  set(list_file ${out_dir}/files.txt)
  list(JOIN files "\n" listing)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${listing}\n" @ONLY)

  set(inputs "")
  foreach(f IN LISTS files)
    list(APPEND inputs ${folder}/${f})
  endforeach()

  set(out ${out_dir}/embedded_assets.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND}
      -DBROTLI=${ORV_BROTLI_EXECUTABLE}
      -DFOLDER=${folder}
      -DLIST_FILE=${list_file}
      -DOUTPUT=${out}
      -P ${ORV_EMBED_SCRIPT}
    DEPENDS ${inputs} ${list_file} ${ORV_EMBED_SCRIPT}
    COMMENT "Compressing the embedded pages of ${folder}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})

  orv_find_brotli_decoder()
  target_link_libraries(${target} PUBLIC orv_brotlidec)
endfunction()
