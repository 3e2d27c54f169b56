// An owned Win32 handle of a file (or of anything CloseHandle closes and
// CreateFileW-style calls report as INVALID_HANDLE_VALUE when they fail).
#pragma once

#include "base/windows_win32.hpp"

#include "base/unique_handle.hpp"

namespace orv {

struct FileHandleTraits {
    using Native = HANDLE;
    static Native none() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static int close(HANDLE handle) noexcept {
        return ::CloseHandle(handle) ? 0 : static_cast<int>(::GetLastError());
    }
};

using FileHandle = UniqueHandle<FileHandleTraits>;

}  // namespace orv
