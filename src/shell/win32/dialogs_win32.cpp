// Dialogs a page raises: script dialogs (alert, confirm, prompt, the question
// before leaving a page) and HTTP authentication prompts. Only a document the
// window trusts gets one; any other is answered as dismissed or cancelled,
// and nothing is shown.
//
// Script dialogs: the engine's own are switched off (settings_win32.cpp), so
// every one comes to ScriptDialogOpening, whose Uri is the document that asks
// (a frame's own address for a frame). A trusted document's dialog is the
// program's: a message box, or for prompt a dialog with an edit box, titled
// with the asking document's origin. Not calling Accept answers it as
// dismissed:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs
//
// Authentication: the engine shows its own prompt for any challenge that no
// handler cancels, and the event does not tell a frame's request from the
// main frame's; its Uri is the request's address, or for a proxy's challenge
// the proxy's:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_10
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2basicauthenticationrequestedeventargs
// So the main frame's newest navigation is followed here, and a challenge
// keeps the engine's prompt only when it is for that very address and the
// document is trusted, or when it comes from a proxy the user has set for
// this account. Every other challenge is cancelled (no prompt).
#include "base/windows_win32.hpp"
#include <winhttp.h>

#include <optional>
#include <string>
#include <vector>

#include "base/wide_win32.hpp"
#include "shell/navigation_scope.hpp"
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

// An address without its fragment: the engine asks for the document without it.
std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

// ------------------------------------------------------------- script dialogs

constexpr int kPromptEditId = 100;

// A dialog template in memory: DLGTEMPLATE, then each DLGITEMTEMPLATE on a
// DWORD boundary, with the strings and class atoms between them.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short width, short height, std::wstring_view title) {
        dword(style);
        dword(0);  // extended style
        count_at_ = words_.size();
        words_.push_back(0);  // items, counted as they come
        for (short v : {short{0}, short{0}, width, height}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the system's dialog class
        text(title);
        words_.push_back(9);  // DS_SETFONT: the point size, then the face
        text(L"Segoe UI");
    }

    // An item of a system class: 0x0080 button, 0x0081 edit, 0x0082 static.
    void item(WORD atom, DWORD style, short x, short y, short width, short height, WORD id, std::wstring_view label) {
        if (words_.size() % 2) words_.push_back(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (short v : {x, y, width, height}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(id);
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        text(label);
        words_.push_back(0);  // no creation data
        ++words_[count_at_];
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void text(std::wstring_view s) {
        words_.insert(words_.end(), s.begin(), s.end());
        words_.push_back(0);
    }

    std::vector<WORD> words_;  // the vector's storage is DWORD-aligned, as the template must be
    std::size_t count_at_ = 0;
};

struct Prompt {
    std::wstring text;  // the default, then the answer
};

INT_PTR prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const auto* prompt = reinterpret_cast<const Prompt*>(lparam);
        ::SetDlgItemTextW(dialog, kPromptEditId, prompt->text.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* prompt = reinterpret_cast<Prompt*>(::GetWindowLongPtrW(dialog, DWLP_USER));
            const HWND edit = ::GetDlgItem(dialog, kPromptEditId);
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
            prompt->text = std::move(text);
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// A dialog procedure as the system calls it: an exception ends there, and the
// message is left unhandled (a click on OK then does nothing).
INT_PTR CALLBACK guarded_prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return call_guarded(
        "prompt dialog", [&] { return prompt_procedure(dialog, message, wparam, lparam); },
        []() noexcept -> INT_PTR { return FALSE; });
}

// The prompt's answer, or nothing when it was dismissed (or could not be shown).
std::optional<std::wstring> ask(HWND owner, const std::wstring& title, const std::wstring& message,
                                std::wstring default_text) {
    DialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 92, title);
    dialog.item(0x0082, SS_LEFT | SS_NOPREFIX, 7, 7, 246, 36, static_cast<WORD>(-1), message);
    dialog.item(0x0081, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 48, 246, 14, kPromptEditId, L"");
    dialog.item(0x0080, BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 70, 50, 14, IDOK, L"OK");
    dialog.item(0x0080, BS_PUSHBUTTON | WS_TABSTOP, 203, 70, 50, 14, IDCANCEL, L"Cancel");
    Prompt prompt{std::move(default_text)};
    const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.get(), owner,
                                                     &guarded_prompt_procedure, reinterpret_cast<LPARAM>(&prompt));
    if (answer != IDOK) return std::nullopt;
    return std::move(prompt.text);
}

void on_script_dialog(ViewState& state, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    CoString uri;
    if (FAILED(args->get_Uri(uri.put()))) return;
    const auto document = url::parse(uri.utf8());
    if (!document || !trusts(state, *document)) return;  // dismissed, unseen
    ScriptDialogKind kind = kScriptDialogAlert;
    if (FAILED(args->get_Kind(&kind))) return;
    CoString message;
    args->get_Message(message.put());
    const std::wstring title = to_wide(dialog_title(*document));
    const HWND owner = state.config.parent;
    switch (kind) {
    case kScriptDialogAlert:
        ::MessageBoxW(owner, std::wstring(message.view()).c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
        args->Accept();
        return;
    case kScriptDialogConfirm:
        if (::MessageBoxW(owner, std::wstring(message.view()).c_str(), title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) ==
            IDOK) {
            args->Accept();
        }
        return;
    case kScriptDialogBeforeUnload:
        if (::MessageBoxW(owner, L"Leave this page?\n\nChanges you made may not be saved.", title.c_str(),
                          MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
            args->Accept();
        }
        return;
    case kScriptDialogPrompt: {
        CoString default_text;
        args->get_DefaultText(default_text.put());
        const auto answer = ask(owner, title, std::wstring(message.view()), std::wstring(default_text.view()));
        if (answer && SUCCEEDED(args->put_ResultText(answer->c_str()))) args->Accept();
        return;
    }
    }
    // A kind this program does not know: dismissed.
}

// ------------------------------------------------------------ authentication

// The proxies set for this account ("host:port", lower case), from the
// manual proxy list the engine takes from the system; none when only
// automatic configuration is set.
std::vector<std::string> configured_proxies() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    // The strings the call handed over, freed with GlobalFree.
    struct GlobalText {
        LPWSTR text;
        ~GlobalText() {
            if (text) ::GlobalFree(text);
        }
    } const owned[] = {{config.lpszAutoConfigUrl}, {config.lpszProxy}, {config.lpszProxyBypass}};
    const std::wstring list = owned[1].text ? owned[1].text : L"";
    // "host:port", or "scheme=host:port" entries, apart by ';' or white space.
    std::vector<std::string> out;
    std::string entry;
    auto take = [&] {
        if (const auto eq = entry.find('='); eq != std::string::npos) entry.erase(0, eq + 1);
        if (const auto scheme = entry.find("://"); scheme != std::string::npos) entry.erase(0, scheme + 3);
        if (!entry.empty() && entry.find(':') == std::string::npos) entry += ":80";
        if (!entry.empty()) out.push_back(entry);
        entry.clear();
    };
    for (char c : from_wide(list)) {
        if (c == ';' || c == ' ' || c == '\t') {
            take();
        } else {
            entry += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    take();
    return out;
}

bool from_proxy(const url::Url& challenger) {
    std::string host(challenger.hostname());
    host += ":" + std::to_string(challenger.port_number().value_or(challenger.scheme() == "https" ? 443 : 80));
    for (const std::string& proxy : configured_proxies()) {
        if (proxy == host) return true;
    }
    return false;
}

void on_load(ViewState& state, ICoreWebView2NavigationStartingEventArgs* args) {
    CoString uri;
    state.main_frame_load.clear();
    if (FAILED(args->get_Uri(uri.put()))) return;
    if (const auto target = url::parse(uri.utf8())) state.main_frame_load = without_fragment(target->href());
}

void on_authentication(ViewState& state, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
    CoString uri;
    bool prompt = false;
    if (SUCCEEDED(args->get_Uri(uri.put()))) {
        const auto challenger = url::parse(uri.utf8());
        prompt = challenger &&
                 ((without_fragment(challenger->href()) == state.main_frame_load && trusts(state, *challenger)) ||
                  from_proxy(*challenger));
    }
    if (!prompt) args->put_Cancel(TRUE);
}

}  // namespace

bool trusts(const ViewState& state, const url::Url& document) {
    return !state.config.on_navigation || state.config.navigation_scope.trusts(document);
}

Result<> watch_dialogs(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    EventToken token;
    // A handler that throws leaves the dialog unanswered: dismissed.
    if (FAILED(s.view->add_ScriptDialogOpening(
            view_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(state, &on_script_dialog).get(), &token))) {
        return fail("the web view does not report script dialogs");
    }
    s.dialog_token = token;
    // Without the main frame's address every challenge is cancelled, which
    // fails closed; so this one may be missing.
    if (SUCCEEDED(s.view->add_NavigationStarting(
            view_handler<ICoreWebView2NavigationStartingEventHandler>(state, &on_load).get(), &token))) {
        s.load_token = token;
    }
    // Unanswered, a challenge gets the engine's prompt, whoever asks.
    s.view10 = s.view.query<ICoreWebView2_10>();
    if (!s.view10 || FAILED(s.view10->add_BasicAuthenticationRequested(
                         view_handler<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
                             state, &on_authentication,
                             &cancel_event<ICoreWebView2BasicAuthenticationRequestedEventArgs>)
                             .get(),
                         &token))) {
        return fail("the web engine is too old: it cannot refuse a stranger's request for a login");
    }
    s.authentication_token = token;
    return {};
}

}  // namespace orv::shell::win32
