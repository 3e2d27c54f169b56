#include "base/executable_folder.hpp"

#include "base/windows_win32.hpp"

#include <filesystem>

#include "base/paths.hpp"

namespace orv {

std::string executable_folder() {
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return path_to_utf8(std::filesystem::path(path).parent_path());
}

}  // namespace orv
