// Opening addresses with the desktop's default programs through GIO: the
// address travels as one argument, never through a shell command line.
#include "desktop/opener.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace orv::desktop {

namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

}  // namespace

Result<> DesktopOpener::open_external(std::string_view target, std::optional<std::string_view> program) {
    const std::string uri(target);
    GError* raw = nullptr;
    if (!program) {
        if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
    } else {
        const std::string exe(*program);
        const char* argv[] = {exe.c_str(), uri.c_str(), nullptr};
        if (g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                          &raw)) {
            return {};
        }
    }
    ErrorPtr error(raw);
    return fail(error ? error->message : "could not open " + uri);
}

DesktopOpener& desktop_opener() {
    static DesktopOpener opener;
    return opener;
}

}  // namespace orv::desktop
