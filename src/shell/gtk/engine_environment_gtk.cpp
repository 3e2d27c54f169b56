// The web engine's environment: one web context for the application, with a
// persistent profile under the user's data folder, the user's languages and the
// web process extension, and the handlers that serve every web view.
#include <gmodule.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/executable_folder.hpp"
#include "shell/engine_profile.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"

namespace orv::shell::gtk {

namespace {

// "en_US.UTF-8", "en_US", "en", "C" → "en-US", "en": the forms the engine takes.
std::vector<std::string> preferred_languages() {
    std::vector<std::string> out;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string language = *name;
        if (language == "C" || language == "POSIX") continue;
        if (language.find_first_of(".@") != std::string::npos) continue;
        for (char& c : language) {
            if (c == '_') c = '-';
        }
        if (std::find(out.begin(), out.end(), language) == out.end()) out.push_back(std::move(language));
    }
    return out;
}

void set_languages(WebKitWebContext* context) {
    const std::vector<std::string> languages = preferred_languages();
    if (languages.empty()) return;
    std::vector<const gchar*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

Result<std::string> profile_folder(const std::string& identifier) {
    if (identifier.empty()) return fail("the application has no identifier for its web engine profile");
    std::unique_ptr<char, GFreeDeleter> folder(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
        const int error = errno;
        return unexpected<Error>(profile_folder_failure(folder.get(), g_strerror(error), error));
    }
    return std::string(folder.get());
}

// The extension is what keeps foreign main-frame requests, form bodies among
// them, from leaving: without it no page may be shown. The engine would only
// warn about a module it cannot load, and in another process, so the module
// is opened here first, the way the engine opens it.
Result<> check_web_extension(const std::string& folder) {
    if (folder.empty()) return fail("cannot find the program's folder, which holds its web process extension");
    std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), web_extension::kModule, nullptr));
    GModule* module = g_module_open(path.get(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!module) return fail("cannot load the web process extension " + std::string(path.get()) + ": " + g_module_error());
    gpointer entry = nullptr;
    const bool found = g_module_symbol(module, web_extension::kEntryPoint, &entry) && entry;
    g_module_close(module);
    if (!found) return fail("the web process extension " + std::string(path.get()) + " has no entry point");
    return {};
}

// An object of the module this code is linked into: the program's body, loaded
// from beside the executable in a build tree and from the program's library
// folder once installed.
const char kThisModule = 0;

Result<> load_web_extension(WebKitWebContext* context) {
    // The extension of the same build as the body that runs, wherever that was
    // found: the two speak one message format.
    const std::string folder = in_folder(module_folder(&kThisModule), web_extension::kFolder);
    if (auto checked = check_web_extension(folder); !checked) return checked;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    publish_navigation_filter(context);
    return {};
}

}  // namespace

Result<WebKitWebContext*> ensure_web_context(Application::Impl& app) {
    if (app.web_context) return app.web_context.get();

    auto folder = profile_folder(app.context.identifier);
    if (!folder) return fail(std::move(folder.error().message));
    std::unique_ptr<char, GFreeDeleter> cache(g_build_filename(folder->c_str(), "cache", nullptr));
    auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", folder->c_str(), "base-cache-directory", cache.get(), nullptr));
    // The engine keeps cookies in memory unless told otherwise: kept in the
    // profile, sign-in survives a restart (session cookies still end with the
    // process, as in a browser).
    std::unique_ptr<char, GFreeDeleter> cookies(g_build_filename(folder->c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    app.web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));

    WebKitWebContext* context = app.web_context.get();
    // Web processes run in a sandbox of their own, as the engine's renderers
    // do on the other platform; this must be set before the first one starts.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    set_languages(context);
    if (auto loaded = load_web_extension(context); !loaded) {
        app.web_context.reset();
        return fail(std::move(loaded.error().message));
    }
    register_local_origin(context, app);
    handle_downloads(context);
    return context;
}

}  // namespace orv::shell::gtk
