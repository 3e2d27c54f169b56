# The web application's origin (ORVAN_URL) is checked when the build is
# configured, so that a wrong value stops the build with its reason instead of
# making a program that only says so when it starts.
#
# At run time the program parses ORVAN_URL as an absolute URL and opens
# "/dashboard" on it (src/lib/start_address.cpp). The rule here is that one,
# made stricter where a value would be a mistake: it must be an http or https
# origin, written out in full - scheme, "://", host, an optional port, and at
# most a "/" after them. Whatever passes here also parses at run time, to the
# same origin (tests/cmake/origin_test.py holds both to that).
#
# The value also becomes a C string in the program, which is one more reason to
# allow only the characters an origin is made of.

# orv_ipv4_address(TEXT OUT): OUT is TRUE when TEXT is four decimal numbers
# from 0 to 255, without leading zeros (which the URL parser would read as
# octal), parted by dots.
function(orv_ipv4_address text out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT text MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    return()
  endif()
  set(octets "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
  foreach(octet IN LISTS octets)
    if(octet MATCHES "^0[0-9]" OR octet MATCHES "^[0-9][0-9][0-9][0-9]" OR octet GREATER 255)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# orv_ipv6_problem(TEXT OUT): OUT is empty when TEXT (without its brackets) is
# an IPv6 address: eight groups of one to four hexadecimal digits, a run of
# them perhaps shortened to "::" once, the last two perhaps written as an IPv4
# address.
function(orv_ipv6_problem text out)
  set(${out} "" PARENT_SCOPE)
  string(FIND "${text}" "::" at)
  if(at EQUAL -1)
    set(pieces "${text}")
  else()
    string(SUBSTRING "${text}" 0 ${at} left)
    math(EXPR after "${at} + 2")
    string(SUBSTRING "${text}" ${after} -1 right)
    if(right MATCHES "::")
      set(${out} "'::' may stand only once" PARENT_SCOPE)
      return()
    endif()
    set(pieces "${left}" "${right}")
  endif()
  list(LENGTH pieces piece_count)
  set(groups 0)
  set(piece_index 0)
  foreach(piece IN LISTS pieces)
    math(EXPR piece_index "${piece_index} + 1")
    if(piece STREQUAL "" AND NOT at EQUAL -1)
      continue()  # "::" at the start or the end
    endif()
    string(REPLACE ":" ";" parts "${piece}")
    list(LENGTH parts count)
    set(index 0)
    foreach(part IN LISTS parts)
      math(EXPR index "${index} + 1")
      if(part MATCHES "^[0-9A-Fa-f]+$" AND NOT part MATCHES "^.....")
        math(EXPR groups "${groups} + 1")
      elseif(index EQUAL count AND piece_index EQUAL piece_count)  # the last two groups as IPv4
        orv_ipv4_address("${part}" orv_ipv4_ok)
        if(NOT orv_ipv4_ok)
          set(${out} "'${part}' is not an IPv4 address" PARENT_SCOPE)
          return()
        endif()
        math(EXPR groups "${groups} + 2")
      else()
        set(${out} "'${part}' is not a group of one to four hexadecimal digits" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  if(at EQUAL -1 AND NOT groups EQUAL 8)
    set(${out} "it has ${groups} groups instead of eight" PARENT_SCOPE)
  elseif(NOT at EQUAL -1 AND groups GREATER 7)
    set(${out} "it has ${groups} groups beside '::', which stands for at least one" PARENT_SCOPE)
  endif()
endfunction()

# orv_origin_problem(VALUE OUT): OUT is empty when VALUE is such an origin,
# else a sentence that says what is wrong with it.
function(orv_origin_problem value out)
  set(${out} "" PARENT_SCOPE)
  if(value STREQUAL "")
    set(${out} "it is empty" PARENT_SCOPE)
    return()
  endif()
  # Printable ASCII only: the URL parser would drop spaces, tabs and line
  # breaks without a word, and a name outside ASCII is given in its xn-- form.
  if(NOT value MATCHES "^[!-~]+$")
    set(${out} "it holds a space, a control character or a character outside ASCII (write an international host name in its xn-- form)" PARENT_SCOPE)
    return()
  endif()
  if(NOT value MATCHES "^([A-Za-z][A-Za-z0-9+.-]*):")
    set(${out} "it is not an absolute URL: it has no scheme" PARENT_SCOPE)
    return()
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" scheme)
  if(NOT scheme MATCHES "^https?$")
    set(${out} "its scheme is '${scheme}', and the web application must be reached over http or https" PARENT_SCOPE)
    return()
  endif()
  if(NOT value MATCHES "^[A-Za-z]+://")
    set(${out} "the scheme must be followed by '://'" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "^[A-Za-z]+://" "" rest "${value}")

  # Authority: everything up to the first '/', '?', '#' or '\' (which the
  # parser reads as '/').
  string(REGEX REPLACE "[/?#\\\\].*$" "" authority "${rest}")
  string(LENGTH "${authority}" authority_length)
  string(SUBSTRING "${rest}" ${authority_length} -1 tail)
  if(authority MATCHES "@")
    set(${out} "it carries a user name or password, which a program must not hold" PARENT_SCOPE)
    return()
  endif()

  if(authority MATCHES "^\\[([0-9A-Fa-f:.]+)\\](.*)$")
    set(address "${CMAKE_MATCH_1}")
    set(port_part "${CMAKE_MATCH_2}")
    orv_ipv6_problem("${address}" problem)
    if(problem)
      set(${out} "'[${address}]' is not an IPv6 address: ${problem}" PARENT_SCOPE)
      return()
    endif()
  elseif(authority MATCHES "^([^:]*)(.*)$")
    set(host "${CMAKE_MATCH_1}")
    set(port_part "${CMAKE_MATCH_2}")
    if(host STREQUAL "")
      set(${out} "it has no host" PARENT_SCOPE)
      return()
    endif()
    # Letters, digits, '-' and '_', in labels parted by single dots; a final
    # dot is allowed.
    if(NOT host MATCHES "^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*\\.?$")
      set(${out} "'${host}' is not a host name: a host is made of letters, digits, '-' and '_' in labels parted by single dots" PARENT_SCOPE)
      return()
    endif()
    # A host whose last label is a number is an IPv4 address to the parser:
    # here it must be written as four decimal numbers up to 255.
    string(REGEX REPLACE "\\.$" "" bare_host "${host}")
    string(REGEX MATCH "[^.]*$" last_label "${bare_host}")
    if(last_label MATCHES "^([0-9]+|0[Xx][0-9A-Fa-f]*)$")
      orv_ipv4_address("${bare_host}" valid_ipv4)
      if(NOT valid_ipv4)
        set(${out} "'${host}' ends in a number, so it must be an IPv4 address written as four decimal numbers from 0 to 255" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()

  if(NOT port_part STREQUAL "")
    if(NOT port_part MATCHES "^:([0-9]+)$")
      set(${out} "'${port_part}' after the host is not a port: a port is ':' and a number" PARENT_SCOPE)
      return()
    endif()
    set(port "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" port "${port}")
    string(LENGTH "${port}" port_digits)
    if(port_digits GREATER 5 OR port GREATER 65535)
      set(${out} "its port ${port} is above 65535" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(NOT tail STREQUAL "" AND NOT tail STREQUAL "/")
    set(${out} "an origin has no path, query or fragment (the program opens /dashboard on the origin itself)" PARENT_SCOPE)
    return()
  endif()
endfunction()

# orv_check_origin(VALUE WHAT): stops the configuration with a message naming
# WHAT (e.g. "ORVAN_URL") and VALUE when VALUE is not such an origin.
function(orv_check_origin value what)
  orv_origin_problem("${value}" problem)
  if(problem)
    message(FATAL_ERROR
      "${what} \"${value}\" is not an origin Orvanel can be built for: ${problem}. "
      "Give the web application's http or https origin, such as https://app.example.com.")
  endif()
endfunction()

# orv_require_explicit_origin(PLACEHOLDER): with ORV_REQUIRE_ORVAN_URL on (the
# release preset), stops the configuration unless ORVAN_URL was given, on the
# command line or kept in the build's cache by an earlier configuration, and
# is not PLACEHOLDER: a build to install or package is for the maker's own
# web application, never for the default on a reserved name. Called before
# ORVAN_URL gets its default.
function(orv_require_explicit_origin placeholder)
  if(NOT ORV_REQUIRE_ORVAN_URL)
    return()
  endif()
  if(NOT DEFINED CACHE{ORVAN_URL})
    set(problem "no ORVAN_URL was given")
  else()
    string(TOLOWER "${ORVAN_URL}" given)
    string(REGEX REPLACE "/$" "" given "${given}")
    if(given STREQUAL placeholder)
      set(problem "ORVAN_URL is the placeholder ${placeholder}, a reserved name that no user can reach")
    endif()
  endif()
  if(problem)
    message(FATAL_ERROR
      "A release build is made for the web application's own origin, and ${problem}. "
      "Pass it as -DORVAN_URL=<http or https origin>, such as: "
      "cmake --preset release -DORVAN_URL=https://app.example.com")
  endif()
endfunction()
