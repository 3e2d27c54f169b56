// The web engine's environment: one web context for the application, with a
// persistent profile under the user's data folder and the user's languages.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
        return fail(std::string(g_strerror(error)) + " (os error " + std::to_string(error) + ")");
    }
    return std::string(folder.get());
}

// What the web process extension sends without asking; kept on the context.
struct NavigationFilter {
    bool active = false;  // some window has a navigation hook
    std::vector<std::string> kept_hosts;
    std::vector<std::string> passed_urls;
};

constexpr const char* kFilterKey = "orv-navigation-filter";

NavigationFilter& navigation_filter(WebKitWebContext* context) {
    auto* filter = static_cast<NavigationFilter*>(g_object_get_data(G_OBJECT(context), kFilterKey));
    if (!filter) {
        filter = new NavigationFilter;
        g_object_set_data_full(G_OBJECT(context), kFilterKey, filter,
                               [](gpointer p) { delete static_cast<NavigationFilter*>(p); });
    }
    return *filter;
}

GVariant* string_array(const std::vector<std::string>& items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& item : items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

// A floating GVariant of type web_extension::kFilterType.
GVariant* filter_data(const NavigationFilter& filter) {
    return g_variant_new("(b@as@as)", filter.active, string_array(filter.kept_hosts),
                         string_array(filter.passed_urls));
}

// Web processes started from now on get the filter with their extension, and
// those running get it now: messages reach a web process in the order sent, so
// before any later load.
void publish(WebKitWebContext* context) {
    const NavigationFilter& filter = navigation_filter(context);
    webkit_web_context_set_web_extensions_initialization_user_data(context, filter_data(filter));
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(web_extension::kFilterMessage, filter_data(filter)));
}

void load_web_extension(WebKitWebContext* context) {
    const std::string folder = beside_executable(web_extension::kFolder);
    if (folder.empty()) return;  // without it the view's own checks still judge every navigation
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    publish(context);
}

}  // namespace

void filter_navigations(WebKitWebContext* context, const WindowDescription& window) {
    if (!window.on_navigation) return;  // every navigation allowed: nothing to add
    NavigationFilter& filter = navigation_filter(context);
    const std::vector<std::string>& kept = window.navigation_kept_hosts;
    if (!filter.active) {
        filter.active = true;
        filter.kept_hosts = kept;
    } else {
        std::erase_if(filter.kept_hosts, [&](const std::string& host) {
            return std::find(kept.begin(), kept.end(), host) == kept.end();
        });
    }
    publish(context);
}

void pass_navigation(WebKitWebContext* context, const std::string& href) {
    NavigationFilter& filter = navigation_filter(context);
    if (std::find(filter.passed_urls.begin(), filter.passed_urls.end(), href) != filter.passed_urls.end()) return;
    filter.passed_urls.push_back(href);
    publish(context);
}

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
    load_web_extension(context);
    register_local_origin(context, app);
    handle_downloads(context);
    return context;
}

}  // namespace orv::shell::gtk
