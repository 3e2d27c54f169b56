# Running the cross-built Windows test programs under Wine.
#
# Every test runs in one private Wine prefix and home inside the build folder
# (Wine links the prefix's Desktop, Documents and Downloads to $HOME), with
# Wine's own logging off except for module loading, so that a missing DLL is
# still reported, and with winemenubuilder disabled so nothing is added to the
# desktop's menus. A set-up test makes the prefix before the first test (a new
# prefix takes several seconds; two tests making it at once would race), and a
# clean-up test stops the prefix's wineserver after the last.
#
#   orv_wine_test(NAME)    makes the test NAME run in that environment
set(ORV_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine's 64-bit loader")
find_program(ORV_WINESERVER wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(ORV_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)

# The environment of a Wine prefix and home under `root`, into `out`.
function(orv_wine_environment root out)
  set(${out}
    WINEPREFIX=${root}/prefix
    HOME=${root}/home
    WINEDEBUG=-all,err+module
    "WINEDLLOVERRIDES=winemenubuilder.exe=d\\;mscoree=d\\;mshtml=d"
    WINEARCH=win64
    PARENT_SCOPE)
endfunction()
orv_wine_environment(${ORV_WINE_ROOT} ORV_WINE_ENV)

add_test(NAME wine_prefix COMMAND sh -c "mkdir -p '${ORV_WINE_ROOT}/home' && exec '${ORV_WINE}' wineboot --init")
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${ORV_WINE_ENV}"
  TIMEOUT 120 LABELS wine)
# -k fails when the server has already gone; -w waits until it has.
add_test(NAME wine_stop COMMAND sh -c "'${ORV_WINESERVER}' -k 2>/dev/null; exec '${ORV_WINESERVER}' -w")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${ORV_WINE_ENV}"
  LABELS wine)

function(orv_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${ORV_WINE_ENV}")
endfunction()
