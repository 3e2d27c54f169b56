// Reports the DPI awareness of another process's windows, as the system keeps
// it for each window from its making. Given the title of one top-level window,
// it prints a line for every top-level window of that window's process:
// its class, its title and its awareness ("unaware", "system", "per-monitor",
// or "invalid" for a context the system does not name), separated by tabs.
// Wine 8 gives a window made before its process had any awareness set such a
// context, where Windows would say "unaware".
// Exits 2 when no window has that title. Driven by missing_runtime_test.py.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

template <class Function>
Function user32(const char* name) {
    const HMODULE module = ::GetModuleHandleW(L"user32.dll");
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

using GetWindowContext = HANDLE(WINAPI*)(HWND);
using AwarenessOf = int(WINAPI*)(HANDLE);
const auto get_window_context = user32<GetWindowContext>("GetWindowDpiAwarenessContext");
const auto awareness_of = user32<AwarenessOf>("GetAwarenessFromDpiAwarenessContext");

const char* awareness_name(HWND window) {
    if (!get_window_context || !awareness_of) return "unknown";
    switch (awareness_of(get_window_context(window))) {
        case 0: return "unaware";
        case 1: return "system";
        case 2: return "per-monitor";  // per-monitor and per-monitor v2 alike
        default: return "invalid";
    }
}

std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

DWORD process_of(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process;
}

BOOL CALLBACK report(HWND window, LPARAM process) {
    if (process_of(window) != static_cast<DWORD>(process)) return TRUE;
    wchar_t name[256] = {};
    wchar_t title[256] = {};
    ::GetClassNameW(window, name, 256);
    ::GetWindowTextW(window, title, 256);
    std::printf("%s\t%s\t%s\n", utf8(name).c_str(), utf8(title).c_str(), awareness_name(window));
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_awareness_probe TITLE\n");
        return 64;
    }
    const HWND window = ::FindWindowW(nullptr, argv[1]);
    if (!window) return 2;
    ::EnumWindows(&report, static_cast<LPARAM>(process_of(window)));
    return 0;
}
