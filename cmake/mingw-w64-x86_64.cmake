# Cross-building for 64-bit Windows on Linux with Debian's mingw-w64.
#
# The posix-thread compilers: the win32-thread ones lack std::shared_mutex and
# atomic waits. Everything links statically, so a program needs no
# libstdc++/libgcc DLL beside it (without them Wine just exits 53).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# The libraries Debian has no mingw package for (GoogleTest, the Brotli
# decoder), built by scripts/setup-mingw from Debian's sources.
get_filename_component(orv_mingw_default_prefix "${CMAKE_CURRENT_LIST_DIR}/../build/deps/mingw-w64" ABSOLUTE)
set(ORV_MINGW_PREFIX "${orv_mingw_default_prefix}" CACHE PATH "Prefix of the mingw-w64 builds of GoogleTest and the Brotli decoder")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${ORV_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross prefix; the host's .pc files would hand Linux
# libraries to this build.
set(ENV{PKG_CONFIG_LIBDIR} "${ORV_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Wine runs the cross-built programs (ctest, try_run). Debian puts no wine64
# on PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
