// Opening addresses with the desktop's default programs through GIO: the
// address travels as one argument, never through a shell command line.
//
// These calls run on the opener's worker thread. GIO locks the global data
// they read (the default-handler tables); the launch context is made and used
// on the calling thread alone.
#include "desktop/opener.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/gtk/gobject_ptr_gtk.hpp"
#include "shell/renderer.hpp"

namespace orv::desktop {

namespace {

using shell::gtk::GObjectPtr;
using Environment = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

// The program's environment less what it set for its own use (the web
// engine's renderer): the programs it starts get the user's environment.
Environment started_program_environment() {
    gchar** environment = g_get_environ();
    for (const std::string& name : shell::own_variables()) environment = g_environ_unsetenv(environment, name.c_str());
    return Environment(environment, &g_strfreev);
}

}  // namespace

Result<> DesktopOpener::open_external(std::string_view target, std::optional<std::string_view> program) {
    const std::string uri(target);
    GError* raw = nullptr;
    if (!program) {
        const auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
        for (const std::string& name : shell::own_variables()) {
            g_app_launch_context_unsetenv(context.get(), name.c_str());
        }
        if (g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &raw)) return {};
    } else {
        const std::string exe(*program);
        const char* argv[] = {exe.c_str(), uri.c_str(), nullptr};
        const Environment environment = started_program_environment();
        if (g_spawn_async(nullptr, const_cast<char**>(argv), environment.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                          nullptr, &raw)) {
            return {};
        }
    }
    const std::unique_ptr<GError, decltype(&g_error_free)> error(raw, &g_error_free);
    return fail("could not open " + uri + (error ? ": " + std::string(error->message) : std::string()));
}

}  // namespace orv::desktop
