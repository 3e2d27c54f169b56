/*
 * Filters the launch ids taken from the environment, then picks the one that suits the display,
 * falling back to the other when the preferred one is empty.
 */
#include "shell/startup.hpp"

#include <algorithm>

namespace orv::shell {

bool valid_startup_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxStartupIdSize) return false;
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7F.
    return std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7F && c != '"' && c != '\\'; });
}

StartupIds startup_ids_from(const char* desktop_startup_id, const char* activation_token) {
    StartupIds ids;
    // Null is tested first, because a string_view cannot be built from it.
    if (desktop_startup_id != nullptr && valid_startup_id(desktop_startup_id)) {
        ids.desktop_startup_id = desktop_startup_id;
    }
    if (activation_token != nullptr && valid_startup_id(activation_token)) ids.activation_token = activation_token;
    return ids;
}

// The view points into ids, which must outlive it.
std::string_view startup_id_for(DisplayKind kind, const StartupIds& ids) {
    switch (kind) {
        case DisplayKind::Wayland:
            return ids.activation_token.empty() ? ids.desktop_startup_id : ids.activation_token;
        case DisplayKind::X11:
            return ids.desktop_startup_id.empty() ? ids.activation_token : ids.desktop_startup_id;
        case DisplayKind::Other:
            break;
    }
    return {};
}

}  // namespace orv::shell
