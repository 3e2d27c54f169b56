/*
 * Both look-ups end in one helper, which asks Windows for a module's file path and keeps the
 * parent folder; a null module stands for the running executable.
 */
#include "base/executable_folder.hpp"

#include "base/windows_win32.hpp"

#include <filesystem>

#include "base/paths.hpp"

namespace orv {

namespace {

std::string folder_of(HMODULE module) {
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit comes back cut, with the buffer's size as the result, so that
    // counts as failure too.
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return path_to_utf8(std::filesystem::path(path).parent_path());
}

}  // namespace

std::string executable_folder() { return folder_of(nullptr); }

std::string module_folder(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return folder_of(module);
}

}  // namespace orv
