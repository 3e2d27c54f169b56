// A web view's settings: the ones every runtime has, then the ones only newer
// runtimes offer. A setting the runtime refuses fails the view.
#include <string>

#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

// A boolean setting of the web view and the value the program gives it.
struct BoolSetting {
    const char* name;
    HRESULT (*put)(ICoreWebView2Settings* settings, BOOL value);
    BOOL value;
};

// On every runtime. Browser accelerator keys, zoom and autofill keep the
// engine's defaults.
constexpr BoolSetting kSettings[] = {
    {"IsStatusBarEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsStatusBarEnabled(v); }, FALSE},
    {"AreDefaultContextMenusEnabled",
     [](ICoreWebView2Settings* s, BOOL v) { return s->put_AreDefaultContextMenusEnabled(v); }, TRUE},
    {"AreDevToolsEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_AreDevToolsEnabled(v); }, FALSE},
    {"IsScriptEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsScriptEnabled(v); }, TRUE},
    // The page bridge's channel.
    {"IsWebMessageEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsWebMessageEnabled(v); }, TRUE},
    // Script dialogs are the program's own, for trusted documents only (dialogs_win32.cpp).
    {"AreDefaultScriptDialogsEnabled",
     [](ICoreWebView2Settings* s, BOOL v) { return s->put_AreDefaultScriptDialogsEnabled(v); }, FALSE},
};

// Where the runtime offers them (ICoreWebView2Settings6, ICoreWebView2Settings9).
struct NewerSetting {
    const char* name;
    HRESULT (*put)(const ComPtr<ICoreWebView2Settings>& settings, BOOL value);
    BOOL value;
};

constexpr NewerSetting kNewerSettings[] = {
    {"IsSwipeNavigationEnabled",
     [](const ComPtr<ICoreWebView2Settings>& s, BOOL v) {
         auto six = s.query<ICoreWebView2Settings6>();
         return six ? six->put_IsSwipeNavigationEnabled(v) : S_FALSE;
     },
     FALSE},
    {"IsNonClientRegionSupportEnabled",
     [](const ComPtr<ICoreWebView2Settings>& s, BOOL v) {
         auto nine = s.query<ICoreWebView2Settings9>();
         return nine ? nine->put_IsNonClientRegionSupportEnabled(v) : S_FALSE;
     },
     TRUE},
};

}  // namespace

Result<> apply_settings(ICoreWebView2* view) {
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT hr = view->get_Settings(settings.put()); FAILED(hr) || !settings) {
        return fail("the web view has no settings (error " + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")");
    }
    for (const BoolSetting& setting : kSettings) {
        if (const HRESULT hr = setting.put(settings.get(), setting.value); FAILED(hr)) {
            return fail(std::string("the web view refused the setting ") + setting.name + " (error " +
                        hresult_text(hr) + ")");
        }
    }
    for (const NewerSetting& setting : kNewerSettings) {
        if (const HRESULT hr = setting.put(settings, setting.value); FAILED(hr)) {
            return fail(std::string("the web view refused the setting ") + setting.name + " (error " +
                        hresult_text(hr) + ")");
        }
    }
    return {};
}

}  // namespace orv::shell::win32
