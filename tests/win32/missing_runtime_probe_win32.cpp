// The program's path on a machine without the web engine's runtime, alone:
// it carries the program's resources (so its side-by-side manifest selects
// the version 6 common controls), reports on standard output which common
// controls it gets, then fails its setup as the program does: the
// missing-runtime dialog, until the user closes it, then the setup hook's
// failure line on standard error and its exit status. Driven by
// missing_runtime_test.py.
#include <cstdio>

#include "base/windows_win32.hpp"
#include "shell/setup_failure.hpp"
#include "shell/win32/missing_runtime_win32.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (const auto version = orv::shell::win32::loaded_common_controls_version()) {
        std::printf("common controls %lu.%lu.%lu\n", version->major, version->minor, version->build);
    } else {
        std::printf("common controls unknown: %s\n", version.error().message.c_str());
    }
    std::fflush(stdout);
    return orv::shell::report_setup_failure(orv::shell::win32::report_missing_runtime());
}
