// The engine's context menu on the WebView2 engine, attacked through the fake
// runtime, which raises ContextMenuRequested the way Microsoft's reference
// describes it (the fake cites the page beside it).
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/wide_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;

class SettingsTest : public ViewTest {
protected:
    // The menu the engine shows after the handlers, in the fake's notation
    // ("" when a handler took the menu over).
    std::wstring shown(const wchar_t* menu, int* handled) {
        std::wstring out(4096, L'\0');
        EXPECT_EQ(refusals().fire_context_menu(menu, out.data(), static_cast<int>(out.size()), handled), S_OK);
        return out.c_str();
    }
};

// Attacks the entries that open another window or tab ("Open link in new
// window", the image's, a frame's), which do nothing since the window opens
// none: each is taken out, in submenus too, with the separators the removal
// would leave doubled or at an end; the entries that work stay as the engine
// gave them; the menu is not taken over (the engine still shows its own).
TEST_F(SettingsTest, TheMenuOffersNoEntryThatOpensAnotherWindow) {
    create_ok();
    const struct {
        const wchar_t* menu;
        const wchar_t* shown;
    } cases[] = {
        {L"openLinkInNewWindow|-|saveLinkAs|copyLinkLocation", L"saveLinkAs|copyLinkLocation"},
        {L"openLinkInNewWindow|copyLinkLocation|-|openImageInNewTab|saveImageAs|copyImage",
         L"copyLinkLocation|-|saveImageAs|copyImage"},
        {L"back|forward|reload|-|saveAs|print", L"back|forward|reload|-|saveAs|print"},
        {L"copy|-|more[openLinkInNewWindow|-|openFrameInNewWindow|share]|-|inspectElement",
         L"copy|-|more[share]"},
        {L"openLinkInInPrivateWindow|-|openImageInNewWindow", L""},
    };
    for (const auto& c : cases) {
        int handled = -1;
        EXPECT_EQ(shown(c.menu, &handled), c.shown) << from_wide(c.menu);
        EXPECT_EQ(handled, 0) << from_wide(c.menu);
    }
    for (const std::string& line : fake_beside().log()) {
        EXPECT_EQ(line.find("unexpected"), std::string::npos) << line;
    }
}

// Attacks a view without the trim: an engine that will not take the handler
// (as a runtime before ICoreWebView2_11) does not get a view that offers
// entries that do nothing.
TEST_F(SettingsTest, AViewWhoseMenuCannotBeTrimmedIsNotMade) {
    refusals().refuse_handler_at(100);
    make_app();
    EXPECT_FALSE(create(config()));
    view.reset();
    app.reset();
    pump_pending();
    refusals().refuse_handler_at(-1);
    make_app();
    EXPECT_TRUE(create(config()));
}

}  // namespace
}  // namespace orv::shell::win32
