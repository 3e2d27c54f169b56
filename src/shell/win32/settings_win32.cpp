// A web view's settings: the ones every runtime has, then the ones only newer
// runtimes offer. A setting the runtime refuses fails the view. And the
// engine's context menu, less the entries that open another window (the
// window opens none, so they would do nothing; shell/context_menu).
#include <string>
#include <vector>

#include "shell/context_menu.hpp"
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

// One level of the menu, and the submenus in it. An entry that cannot be read
// is kept: it is the engine's own, and the rule takes out only what it names.
void trim(ICoreWebView2ContextMenuItemCollection* items) {
    UINT32 count = 0;
    if (FAILED(items->get_Count(&count))) return;
    std::vector<MenuEntry> entries;
    entries.reserve(count);
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        MenuEntry entry;
        INT32 kind = 0;
        if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item) {
            CoString name;
            if (SUCCEEDED(item->get_Name(name.put()))) entry.name = name.utf8();
            if (SUCCEEDED(item->get_Kind(&kind))) entry.separator = kind == kMenuItemSeparator;
            ComPtr<ICoreWebView2ContextMenuItemCollection> children;
            if (kind == kMenuItemSubmenu && SUCCEEDED(item->get_Children(children.put())) && children) {
                trim(children.get());
            }
        }
        entries.push_back(std::move(entry));
    }
    for (const std::size_t i : menu_entries_to_remove(entries)) items->RemoveValueAtIndex(static_cast<UINT32>(i));
}

void on_context_menu(ViewState&, ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put())) || !items) {
        args->put_Handled(TRUE);  // a menu that cannot be trimmed is not shown
        return;
    }
    trim(items.get());
}

// A menu whose handler failed is not shown: it could still hold what the
// handler takes out.
void refuse_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) noexcept { args->put_Handled(TRUE); }

}  // namespace

Result<> trim_context_menu(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    s.view11 = s.view.query<ICoreWebView2_11>();
    EventToken token;
    if (!s.view11 || FAILED(s.view11->add_ContextMenuRequested(
                         view_handler<ICoreWebView2ContextMenuRequestedEventHandler>(state, &on_context_menu,
                                                                                      &refuse_context_menu)
                             .get(), &token))) {
        return fail("the web engine is too old: its context menu cannot be trimmed");
    }
    s.context_menu_token = token;
    return {};
}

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
