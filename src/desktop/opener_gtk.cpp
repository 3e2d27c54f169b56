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

Result<> DesktopOpener::open_external(std::string_view target) {
    const std::string uri(target);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
    ErrorPtr error(raw);
    return fail(error ? error->message : "could not open " + uri);
}

DesktopOpener& desktop_opener() {
    static DesktopOpener opener;
    return opener;
}

}  // namespace orv::desktop
