// An owned reference to a loaded DLL (LoadLibraryW and its kin), let go with
// FreeLibrary; and the typed look-up of one of its exports.
#pragma once

#include "base/windows_win32.hpp"

#include "base/unique_handle.hpp"

namespace orv {

struct ModuleHandleTraits {
    using Native = HMODULE;
    static Native none() noexcept { return nullptr; }
    static bool valid(HMODULE module) noexcept { return module != nullptr; }
    static int close(HMODULE module) noexcept {
        return ::FreeLibrary(module) ? 0 : static_cast<int>(::GetLastError());
    }
};
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

// The export `name` of `module` as a `Function` pointer (the caller names its
// type, for instance decltype(&::TaskDialogIndirect)); null when the module or
// the export is missing.
template <class Function>
Function module_export(HMODULE module, const char* name) noexcept {
    if (module == nullptr) return nullptr;
    // Through void*: a direct cast between function pointer types draws
    // -Wcast-function-type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace orv
