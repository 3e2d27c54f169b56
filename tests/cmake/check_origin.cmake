# cmake -P check_origin.cmake, with the value in the environment variable
# ORV_ORIGIN: prints "accepted" or "rejected: <reason>" on standard error.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Origin.cmake)
orv_origin_problem("$ENV{ORV_ORIGIN}" problem)
if(problem)
  message("rejected: ${problem}")
else()
  message("accepted")
endif()
