// The engine's context menu, less what the window never does: the entries
// that open a link, an image, a frame or a medium in another window or tab
// (the window opens none; "Open Link" itself stays, and does what a click
// does), and the inspector. A backend names each entry of its engine's menu
// by the engine's unlocalized name in lower camel case ("openLinkInNewWindow",
// WebView2's own names; the GTK backend gives its stock actions the same
// names) and removes what this says, separators left doubled or at an end
// by the removal among them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {

// Whether the menu keeps the entry of this name.
bool offers_menu_entry(std::string_view name);

struct MenuEntry {
    std::string name;        // "" for one with no name the rule knows
    bool separator = false;
};

// The positions, highest first, of the entries to remove from one level of
// a menu (a submenu is a level of its own), so that removing them in this
// order leaves the others where the list says.
std::vector<std::size_t> menu_entries_to_remove(std::span<const MenuEntry> entries);

}  // namespace orv::shell
