// Answers another program's dialogs as a user would, for the installer tests
// (missing_runtime_test.py), and stands in for a foreign program's window.
//
//   dialog_driver press TITLE BUTTONS BUTTON [LABEL] [SECONDS]
//     Waits (SECONDS, default 60) for a shown top-level window whose title is
//     TITLE or begins with "TITLE: " (a wizard names its page so), whose own
//     buttons have exactly the ids BUTTONS (comma-separated, in any order) and
//     whose button BUTTON is enabled (and labelled LABEL, with its '&' marks
//     left out, when given). Writes every shown text of the window and its
//     controls, one a line, then clicks BUTTON (BM_CLICK, which the button
//     takes as a press and a release of the mouse on it). Exit status 0 once
//     clicked; 1, with the shown top-level windows listed, when no such window
//     came.
//
//   dialog_driver find TITLE BUTTONS BUTTON [LABEL] [SECONDS]
//     The same, without the click: waits for the window and writes its texts.
//
//   dialog_driver window CLASS TITLE
//     Shows a window of the class CLASS titled TITLE and runs until it is
//     closed: a program other than ours whose window shares our class name.
//
// The ids of a message box's buttons are IDOK 1, IDCANCEL 2, IDRETRY 4,
// IDYES 6, IDNO 7; a wizard's are 1 (Next, Install, Close), 2 (Cancel) and 3
// (Back).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring without_marks(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    return text;
}

void print(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    std::printf("%s\n", out.c_str());
}

// The window's own buttons (its direct children), by id.
std::vector<HWND> own_buttons(HWND window) {
    std::vector<HWND> buttons;
    for (HWND child = ::FindWindowExW(window, nullptr, L"Button", nullptr); child != nullptr;
         child = ::FindWindowExW(window, child, L"Button", nullptr)) {
        buttons.push_back(child);
    }
    return buttons;
}

struct Wanted {
    std::wstring title;
    std::set<int> buttons;
    int button = 0;
    std::wstring label;
};

HWND button_to_press(HWND window, const Wanted& wanted) {
    const std::wstring title = text_of(window);
    if (!::IsWindowVisible(window) || (title != wanted.title && title.rfind(wanted.title + L": ", 0) != 0)) {
        return nullptr;
    }
    std::set<int> ids;
    HWND found = nullptr;
    for (HWND button : own_buttons(window)) {
        const int id = ::GetDlgCtrlID(button);
        ids.insert(id);
        if (id == wanted.button) found = button;
    }
    if (ids != wanted.buttons || found == nullptr || !::IsWindowEnabled(found) || !::IsWindowVisible(found)) {
        return nullptr;
    }
    if (!wanted.label.empty() && without_marks(text_of(found)) != wanted.label) return nullptr;
    return found;
}

BOOL CALLBACK print_shown_text(HWND window, LPARAM) {
    if (::IsWindowVisible(window)) {
        const std::wstring text = text_of(window);
        if (!text.empty()) print(text);
    }
    return TRUE;
}

int find_and_press(const Wanted& wanted, double seconds, bool click) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        for (HWND window = ::FindWindowExW(nullptr, nullptr, nullptr, nullptr); window != nullptr;
             window = ::FindWindowExW(nullptr, window, nullptr, nullptr)) {
            HWND button = button_to_press(window, wanted);
            if (button == nullptr) continue;
            print(text_of(window));
            ::EnumChildWindows(window, print_shown_text, 0);
            std::fflush(stdout);
            if (click) ::PostMessageW(button, BM_CLICK, 0, 0);
            return 0;
        }
        if (::GetTickCount64() >= end) break;
        ::Sleep(100);
    }
    std::printf("no such window; shown top-level windows:\n");
    for (HWND window = ::FindWindowExW(nullptr, nullptr, nullptr, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, nullptr, nullptr)) {
        if (!::IsWindowVisible(window)) continue;
        std::wstring line = L"  " + class_of(window) + L" \"" + text_of(window) + L"\" buttons:";
        for (HWND button : own_buttons(window)) {
            line += L" " + std::to_wstring(::GetDlgCtrlID(button)) + L"=" + text_of(button) +
                    (::IsWindowEnabled(button) ? L"" : L"(disabled)");
        }
        print(line);
    }
    return 1;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

int show_window(const wchar_t* class_name, const wchar_t* title) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = window_procedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = class_name;
    if (::RegisterClassExW(&cls) == 0) return 2;
    HWND window = ::CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr,
                                    cls.hInstance, nullptr);
    if (window == nullptr) return 2;
    ::ShowWindow(window, SW_SHOWNORMAL);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    if (argc == 4 && std::wcscmp(argv[1], L"window") == 0) return show_window(argv[2], argv[3]);
    const bool click = std::wcscmp(argv[1], L"press") == 0;
    if (argc >= 5 && argc <= 7 && (click || std::wcscmp(argv[1], L"find") == 0)) {
        Wanted wanted;
        wanted.title = argv[2];
        for (const wchar_t* id = argv[3]; *id != L'\0';) {
            wchar_t* rest = nullptr;
            wanted.buttons.insert(static_cast<int>(std::wcstol(id, &rest, 10)));
            id = *rest == L',' ? rest + 1 : rest;
            if (rest == id && *rest != L'\0') return 2;
        }
        wanted.button = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
        if (argc >= 6) wanted.label = argv[5];
        const double seconds = argc == 7 ? std::wcstod(argv[6], nullptr) : 60.0;
        return find_and_press(wanted, seconds, click);
    }
    std::fprintf(stderr, "usage: dialog_driver press|find TITLE BUTTONS BUTTON [LABEL] [SECONDS]\n"
                         "       dialog_driver window CLASS TITLE\n");
    return 2;
}
