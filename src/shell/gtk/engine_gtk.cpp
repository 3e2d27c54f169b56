// The web engine's environment: one web context for the application, with a
// persistent profile under the user's data folder and the user's languages.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "shell/gtk/backend_gtk.hpp"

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
        return fail(std::string(g_strerror(error)) + " (os error " + std::to_string(error) + ")");
    }
    return std::string(folder.get());
}

}  // namespace

Result<WebKitWebContext*> ensure_web_context(Application::Impl& app) {
    if (app.web_context) return app.web_context.get();

    auto folder = profile_folder(app.context.identifier);
    if (!folder) return fail(std::move(folder.error().message));
    std::unique_ptr<char, GFreeDeleter> cache(g_build_filename(folder->c_str(), "cache", nullptr));
    auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", folder->c_str(), "base-cache-directory", cache.get(), nullptr));
    app.web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));

    WebKitWebContext* context = app.web_context.get();
    set_languages(context);
    register_local_origin(context, app);
    handle_downloads(context);
    return context;
}

}  // namespace orv::shell::gtk
