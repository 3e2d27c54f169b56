// Loading the program's body on Windows: a DLL beside the executable.
#include <cstdio>
#include <string>
#include <system_error>

#include "app/entry.hpp"
#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "base/windows_win32.hpp"

namespace orv::app {

namespace {

int failed(DWORD code) {
    std::fprintf(stderr, "error while running Orvanel: %s\n",
                 std::system_category().message(static_cast<int>(code)).c_str());
    return 1;
}

}  // namespace

int run_body(const char* orvan_url, single_instance::Claim claim) {
    const std::wstring body = (path_from_utf8(executable_folder()) / ORV_BODY_FILE).wstring();
    // Only the given path, and the DLL's own folder for what it needs.
    HMODULE module = ::LoadLibraryExW(body.c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) return failed(::GetLastError());
    auto entry = reinterpret_cast<BodyEntry>(reinterpret_cast<void*>(::GetProcAddress(module, kBodyEntry)));
    if (entry == nullptr) return failed(::GetLastError());
    // The body stays loaded until the process ends.
    return entry(orvan_url, &claim);
}

}  // namespace orv::app
