// Windows transport: a named mutex, a hidden window found by class and title,
// and one WM_COPYDATA per hand-off.
#include "single_instance/transport_win32.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include "base/file_handle_win32.hpp"
#include "base/wide_win32.hpp"
#include "shell/win32/boundary_win32.hpp"

namespace orv::single_instance {

namespace {

std::string system_text(std::string_view what, DWORD code) {
    return std::string(what) + ": " + std::system_category().message(static_cast<int>(code));
}

// A WM_COPYDATA's answer: TRUE for a hand-off taken (or a message that is not
// one), FALSE for a hand-off refused.
LRESULT receive_copy_data(HandoffWindow::Record* record, const COPYDATASTRUCT* copy) {
    if (copy == nullptr) return FALSE;
    if (copy->dwData != kHandOffTag) return TRUE;
    const auto bytes = payload_bytes(copy->lpData, copy->cbData);
    if (!bytes) return FALSE;
    if (record != nullptr && record->handler) record->handler(parse_payload(*bytes));
    return TRUE;
}

LRESULT handoff_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        case WM_DESTROY:
            // The record belongs to the HandoffWindow, which frees it right
            // after the window has gone.
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return 0;
        case WM_CLOSE:
            return 0;
        case WM_COPYDATA: {
            // A hand-off that fails on its way in is refused (the trampoline
            // answers FALSE).
            auto* record = reinterpret_cast<HandoffWindow::Record*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            return receive_copy_data(record, reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        }
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The user of a process's token, as a copy.
Result<std::unique_ptr<std::byte[]>> token_user(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return fail(system_text("OpenProcessToken", ::GetLastError()));
    const FileHandle token(raw_token);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return fail(system_text("GetTokenInformation", ::GetLastError()));
    // new[] gives storage aligned for any object, as TOKEN_USER needs.
    auto buffer = std::make_unique<std::byte[]>(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
        return fail(system_text("GetTokenInformation", ::GetLastError()));
    }
    return buffer;
}

PSID sid_of(const std::unique_ptr<std::byte[]>& token_user) {
    return reinterpret_cast<const TOKEN_USER*>(token_user.get())->User.Sid;
}

// Whether the process `pid` runs in this process's session as this user.
// FindWindowW sees only the windows of this thread's desktop, and a desktop
// belongs to one logon session, so a window of another session's copy is never
// found in the first place; this check also keeps a launch from handing itself
// to a process of another user started on this desktop (runas).
Result<> check_same_user(DWORD pid) {
    DWORD our_session = 0;
    DWORD their_session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &our_session) ||
        !::ProcessIdToSessionId(pid, &their_session)) {
        return fail(system_text("ProcessIdToSessionId", ::GetLastError()));
    }
    if (our_session != their_session) return fail("belongs to another session");
    const FileHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return fail(system_text("OpenProcess", ::GetLastError()));
    auto theirs = token_user(process.get());
    if (!theirs) return fail(std::move(theirs.error().message));
    auto ours = token_user(::GetCurrentProcess());
    if (!ours) return fail(std::move(ours.error().message));
    if (!::EqualSid(sid_of(*theirs), sid_of(*ours))) return fail("belongs to another user");
    return {};
}

}  // namespace

HandoffNames handoff_names(std::string_view app_id) {
    const std::wstring id = to_wide(app_id);
    return HandoffNames{id + L"-sim", id + L"-sic", id + L"-siw"};
}

Result<std::optional<OwnedMutex>> take_instance_mutex(const std::wstring& name) {
    HANDLE raw = ::CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = ::GetLastError();  // read at once: the next call may change it
    if (raw == nullptr) return fail(system_text("CreateMutexW " + from_wide(name), error));
    if (error != ERROR_ALREADY_EXISTS) return std::optional<OwnedMutex>(OwnedMutex(raw));

    // It existed, so it was not given to us. Its owner is a running copy's
    // main thread; once that copy has ended the mutex lives on only in the
    // handles of launches like this one, owned by nobody (or abandoned, when
    // the copy ended without releasing it), and this launch takes it over.
    FileHandle existing(raw);
    switch (::WaitForSingleObject(existing.get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            return std::optional<OwnedMutex>(OwnedMutex(existing.release()));
        case WAIT_TIMEOUT:
            return std::optional<OwnedMutex>{};
        default:
            return fail(system_text("WaitForSingleObject " + from_wide(name), ::GetLastError()));
    }
}

Result<HandoffWindow> HandoffWindow::create(const HandoffNames& names) {
    HandoffWindow made;
    made.record_ = std::make_unique<Record>();
    const HINSTANCE module = ::GetModuleHandleW(nullptr);

    // Class style 0, no extra bytes, icon, cursor, background or menu.
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &shell::win32::guarded_window_procedure<&handoff_window_procedure>;
    window_class.hInstance = module;
    window_class.lpszClassName = names.window_class.c_str();
    const ATOM atom = ::RegisterClassExW(&window_class);
    if (atom == 0) return fail(system_text("RegisterClassExW", ::GetLastError()));
    made.class_ = WindowClassHandle(RegisteredClass{atom, module});

    constexpr DWORD kExtendedStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    made.window_ = WindowHandle(::CreateWindowExW(kExtendedStyle, names.window_class.c_str(),
                                                  names.window_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, module,
                                                  made.record_.get()));
    if (!made.window_) return fail(system_text("CreateWindowExW", ::GetLastError()));
    ::SetWindowLongPtrW(made.window_.get(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    return made;
}

void HandoffWindow::set_handler(HandoffHandler handler) { record_->handler = std::move(handler); }

Result<SendOutcome> send_handoff(const HandoffNames& names, std::string_view payload,
                                 std::chrono::milliseconds timeout) {
    const HWND window = ::FindWindowW(names.window_class.c_str(), names.window_title.c_str());
    if (window == nullptr) return SendOutcome::NoListener;
    DWORD pid = 0;
    if (::GetWindowThreadProcessId(window, &pid) == 0) return SendOutcome::NoListener;  // gone meanwhile
    if (auto same = check_same_user(pid); !same) {
        return fail("hand-off window " + from_wide(names.window_title) + " " + same.error().message);
    }
    if (payload.size() > std::numeric_limits<DWORD>::max()) return fail("hand-off payload too long");
    if (timeout.count() <= 0) return SendOutcome::TimedOut;

    // The running copy may then bring its window to the front: the system
    // lets only the foreground process (this launch) hand that right on.
    (void)::AllowSetForegroundWindow(pid);

    COPYDATASTRUCT copy{};
    copy.dwData = kHandOffTag;
    copy.cbData = static_cast<DWORD>(payload.size());
    copy.lpData = const_cast<char*>(payload.data());  // only read, by the system, which copies it across
    const auto limit = static_cast<UINT>(std::min<std::chrono::milliseconds::rep>(
        timeout.count(), std::numeric_limits<UINT>::max()));
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, limit,
                              &answer) == 0) {
        // ERROR_TIMEOUT also when the copy hangs; anything else (the window
        // went away meanwhile) means it was not taken.
        return ::GetLastError() == ERROR_TIMEOUT ? SendOutcome::TimedOut : SendOutcome::Dropped;
    }
    return answer != FALSE ? SendOutcome::Delivered : SendOutcome::Dropped;
}

std::optional<std::string> utf8_if_valid(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string current_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return utf8_if_valid(buffer).value_or(std::string());
        }
        buffer.resize(n);  // the size it needs, its terminating zero included
    }
    return {};
}

std::vector<std::string> split_command_line(const std::wstring& command_line) {
    int count = 0;
    const LocalMemory<LPWSTR> arguments(::CommandLineToArgvW(command_line.c_str(), &count));
    std::vector<std::string> out;
    if (!arguments) return out;
    out.reserve(static_cast<std::size_t>(count));
    // from_wide puts U+FFFD in place of a lone surrogate.
    for (int i = 0; i < count; ++i) out.push_back(from_wide(arguments.get()[i]));
    return out;
}

std::vector<std::string> current_arguments() { return split_command_line(::GetCommandLineW()); }

}  // namespace orv::single_instance
