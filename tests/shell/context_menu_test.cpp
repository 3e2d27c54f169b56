#include "shell/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::shell {
namespace {

// Attacks: an entry that opens another window or tab left in the menu (the
// window opens none, so it would do nothing), the inspector offered, and
// entries that do work ("Open Link", copy, save, the spelling suggestions)
// taken out with them.
TEST(ContextMenu, EntriesThatOpenAnotherWindowAndTheInspectorAreLeftOut) {
    for (const char* name : {"openLinkInNewWindow", "openImageInNewWindow", "openFrameInNewWindow",
                             "openVideoInNewWindow", "openAudioInNewWindow", "openLinkInNewTab", "openImageInNewTab",
                             "openLinkInInPrivateWindow", "inspectElement", "inspect"}) {
        EXPECT_FALSE(offers_menu_entry(name)) << name;
    }
    for (const char* name : {"openLink", "copyLinkLocation", "saveLinkAs", "saveImageAs", "copyImage", "back",
                             "reload", "print", "spellCheck", "custom", "other", "", "openWith", "window",
                             "openWindowsSettings", "selectAll"}) {
        EXPECT_TRUE(offers_menu_entry(name)) << name;
    }
}

MenuEntry item(const char* name) { return MenuEntry{name, false}; }
MenuEntry separator() { return MenuEntry{"", true}; }

// Attacks the menu left behind: a separator first, last or doubled where an
// entry was taken out; positions that are not highest first (removing them
// in turn would take out the wrong entries); a menu of nothing but removed
// entries left with its separators.
TEST(ContextMenu, TheRemovalLeavesNoStraySeparators) {
    struct Case {
        const char* name;
        std::vector<MenuEntry> entries;
        std::vector<std::size_t> removed;
    };
    const Case cases[] = {
        {"a link", {item("openLink"), item("openLinkInNewWindow"), item("saveLinkAs"), item("copyLinkLocation")},
         {1}},
        {"a link on an image",
         {item("openLink"), item("openLinkInNewWindow"), item("copyLinkLocation"), separator(),
          item("openImageInNewWindow"), item("saveImageAs")},
         {4, 1}},
        {"a group of removed entries between separators",
         {item("back"), separator(), item("openFrameInNewWindow"), separator(), item("reload")}, {3, 2}},
        {"a removed group at the end", {item("copy"), separator(), item("inspectElement")}, {2, 1}},
        {"a removed group at the start", {item("openImageInNewWindow"), separator(), item("copyImage")}, {1, 0}},
        {"separators the engine doubled", {separator(), item("copy"), separator(), separator(), item("paste"),
                                           separator()},
         {5, 3, 0}},
        {"nothing left", {item("openLinkInNewWindow"), separator(), item("inspectElement")}, {2, 1, 0}},
        {"nothing to take out", {item("back"), separator(), item("reload")}, {}},
        {"an empty menu", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_entries_to_remove(c.entries), c.removed) << c.name;
    }
}

}  // namespace
}  // namespace orv::shell
