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

using ErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;

// Hands `uri` to the desktop's default program for it; false with the
// desktop's reason in `raw` when none would take it.
bool launch_default(const std::string& uri, GError** raw) {
    const auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const std::string& name : shell::own_variables()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    return g_app_info_launch_default_for_uri(uri.c_str(), context.get(), raw) != FALSE;
}

std::string reason(GError* raw, const char* otherwise) {
    const ErrorPtr error(raw, &g_error_free);
    return error ? std::string(error->message) : std::string(otherwise);
}

// The file URI of a full path; empty when it is none.
std::string file_uri(const std::string& path) {
    const std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
    return uri ? std::string(uri.get()) : std::string();
}

// The desktop's file manager, asked over the session bus to show `uri`
// selected in its folder (org.freedesktop.FileManager1); false when none
// answers.
bool file_manager_shows(const std::string& uri) {
    const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return false;
    const char* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

Result<> DesktopOpener::open_file(std::string_view path) {
    const std::string uri = file_uri(std::string(path));
    if (uri.empty()) return fail("it is not a full file path");
    GError* raw = nullptr;
    if (launch_default(uri, &raw)) return {};
    return fail(reason(raw, "no program is set up to open it"));
}

Result<> DesktopOpener::show_in_folder(std::string_view path) {
    const std::string file(path);
    const std::string uri = file_uri(file);
    if (uri.empty()) return fail("it is not a full file path");
    if (file_manager_shows(uri)) return {};
    // No file manager on the bus: the folder itself, with its default program.
    const std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(file.c_str()), &g_free);
    GError* raw = nullptr;
    if (launch_default(file_uri(folder.get()), &raw)) return {};
    return fail(reason(raw, "no program is set up to open its folder"));
}

Result<> DesktopOpener::open_external(std::string_view target, std::optional<std::string_view> program) {
    const std::string uri(target);
    GError* raw = nullptr;
    if (!program) {
        if (launch_default(uri, &raw)) return {};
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
