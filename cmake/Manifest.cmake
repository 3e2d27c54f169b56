# The manifest's values that installing and packaging the program need, read
# from the constants the program itself is built with (manifest/identity.hpp,
# manifest/manifest.hpp), so that the package, its desktop entry and the
# program cannot name the application differently.
#
#   orv_read_manifest()   sets ORV_PRODUCT_NAME, ORV_VERSION_TEXT, ORV_APP_ID,
#                         ORV_DESCRIPTION and ORV_ICON_FILES (full paths, in the
#                         manifest's order) in the caller's scope
function(orv_read_manifest)
  file(READ ${PROJECT_SOURCE_DIR}/manifest/identity.hpp identity)
  foreach(pair ProductName:PRODUCT_NAME VersionText:VERSION_TEXT AppId:APP_ID Description:DESCRIPTION)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 constant)
    list(GET pair 1 variable)
    if(NOT identity MATCHES "inline constexpr std::string_view k${constant} = \"([^\"]*)\";")
      message(FATAL_ERROR "manifest/identity.hpp has no k${constant} constant of the form the build reads")
    endif()
    set(ORV_${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${variable} "${CMAKE_MATCH_1}")
  endforeach()
  if(NOT VERSION_TEXT STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The program's version (manifest/identity.hpp) is ${VERSION_TEXT} and the "
      "project's (CMakeLists.txt) ${PROJECT_VERSION}: the package would carry the wrong one.")
  endif()

  file(READ ${PROJECT_SOURCE_DIR}/manifest/manifest.hpp manifest)
  if(NOT manifest MATCHES "kIconFiles = {([^}]*)}")
    message(FATAL_ERROR "manifest/manifest.hpp has no kIconFiles list of the form the build reads")
  endif()
  string(REGEX MATCHALL "\"[^\"]+\"" names "${CMAKE_MATCH_1}")
  set(files "")
  foreach(name IN LISTS names)
    string(REPLACE "\"" "" name "${name}")
    list(APPEND files ${PROJECT_SOURCE_DIR}/${name})
  endforeach()
  set(ORV_ICON_FILES "${files}" PARENT_SCOPE)
endfunction()
