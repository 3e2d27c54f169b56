// Opening addresses with the user's default programs through the Windows
// shell: ShellExecuteExW with the default verb of the address's scheme.
#include "desktop/opener.hpp"

#include <string>
#include <system_error>

#include "base/com_apartment_win32.hpp"
#include "base/wide_win32.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace orv::desktop {

namespace {

// `text` as one argument of a command line, quoted the way the usual
// command-line splitting reads it back, so that nothing in it can add
// arguments of its own.
std::wstring quoted_argument(const std::wstring& text) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out.push_back(L'"');
    return out;
}

// The calling thread's COM apartment, which the shell's calls need: one per
// thread (the opener's worker), entered at its first hand-off and left when
// the thread ends.
void enter_apartment() { thread_local const ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }

std::string error_text(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

}  // namespace

Result<> DesktopOpener::open_file(std::string_view path) {
    enter_apartment();
    const std::wstring file = to_wide(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpFile = file.c_str();  // no verb: the default one of the file's type
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return {};
    return fail(error_text(::GetLastError()));
}

Result<> DesktopOpener::show_in_folder(std::string_view path) {
    enter_apartment();
    const std::wstring file = to_wide(path);
    // The shell's own item for the file, shown selected in its folder's window.
    PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(file.c_str());
    if (item == nullptr) return fail("the shell does not know the file");
    const HRESULT shown = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ::ILFree(item);
    if (SUCCEEDED(shown)) return {};
    return fail(error_text(static_cast<DWORD>(shown)));
}

Result<> DesktopOpener::open_external(std::string_view target, std::optional<std::string_view> program) {
    // The shell may hand an address to a COM handler.
    enter_apartment();
    const std::wstring address = to_wide(target);
    std::wstring file = address;
    std::wstring parameters;
    if (program) {
        file = to_wide(*program);
        parameters = quoted_argument(address);
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;  // 112 bytes on 64-bit Windows
    // Returns once the shell has finished with the address, DDE included: the
    // worker may end right after the last one, at exit.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return {};
    const DWORD error = ::GetLastError();
    return fail("could not open " + std::string(target) + ": " + error_text(error));
}

}  // namespace orv::desktop
