#include "shell/context_menu.hpp"

namespace orv::shell {

namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool offers_menu_entry(std::string_view name) {
    if (name == "inspectElement" || name == "inspect") return false;
    // "openLinkInNewWindow", "openImageInNewTab", "openLinkInInPrivateWindow" ...
    const bool opens_elsewhere = name.starts_with("open") && (name.find("InNew") != std::string_view::npos ||
                                                              ends_with(name, "Window") || ends_with(name, "Tab"));
    return !opens_elsewhere;
}

std::vector<std::size_t> menu_entries_to_remove(std::span<const MenuEntry> entries) {
    std::vector<bool> removed(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        removed[i] = !entries[i].separator && !offers_menu_entry(entries[i].name);
    }
    // Separators: none first, none last, never two in a row among what stays.
    bool after_entry = false;  // an entry stays before this point, with no separator since
    std::size_t pending = entries.size();  // a separator waiting for an entry after it
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (removed[i]) continue;
        if (!entries[i].separator) {
            after_entry = true;
            pending = entries.size();
            continue;
        }
        if (!after_entry || pending != entries.size()) {
            removed[i] = true;  // at the start, or right after another kept separator
            continue;
        }
        pending = i;
    }
    if (pending != entries.size()) removed[pending] = true;  // at the end
    std::vector<std::size_t> out;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (removed[i]) out.push_back(i);
    }
    return out;
}

}  // namespace orv::shell
