// The GTK backend's shared pieces: the application and window state behind the
// toolkit-free headers, and the functions each component file provides.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/notices.hpp"
#include "shell/application_state.hpp"
#include "shell/gtk/boundary_gtk.hpp"
#include "shell/gtk/gobject_ptr_gtk.hpp"
#include "shell/new_window.hpp"
#include "shell/recovery.hpp"
#include "shell/window.hpp"

namespace orv::shell {

// Posted tasks run on the main loop by one idle source at a time.
struct Application::Impl : ApplicationState {
    guint posted_source = 0;  // guarded by the queue's lock; the idle source on its way
    gtk::GObjectPtr<WebKitWebContext> web_context;  // made with the first web view

    ~Impl();
    // Drops the posted tasks that have not run, and every task posted from now on.
    void close_posted();
    // Drops a window whose toolkit widget has been destroyed; ends the loop
    // when it was the last one.
    void forget_window(Window::Impl& window);
};

}  // namespace orv::shell

namespace orv::shell::gtk {

// A document that the web process says is asking the user something now
// (extension/web_extension_gtk.hpp: kAskingMessage).
struct AskingDocument {
    std::string kind;
    std::string origin;  // serialized
    bool main_frame = false;
};

// What a web view carries for the engine-wide handlers (local origin and
// downloads) and for its own checks, which only see the web view: attached to
// it as object data.
struct WebViewData {
    std::string start_url;     // the address the view started on
    std::string start_origin;  // serialized origin of start_url
    NavigationHook on_navigation;
    NavigationScope scope;                   // exactly what on_navigation allows
    std::string last_kept_uri;               // the last main-frame document the window kept
    std::string shown_at_load_start;         // last_kept_uri when the current main-frame load started
    unsigned loads_started = 0;              // main-frame loads so far
    bool committed_in_load = false;          // the current load has committed a document
    std::shared_ptr<DownloadHook> on_download;  // shared with downloads that outlive the view
    RecoveryBudget recoveries;                  // of a dead web process (process_gtk.cpp)
    guint recovery_source = 0;                  // the recovery on its way, if any
    std::optional<AskingDocument> asking;       // the web process's last word on who asks
    RequestGate new_windows = new_window_gate();  // the user's clicks for a new window taken so far

    // Whether the window keeps a main-frame document at `address`: always,
    // when there is no navigation hook.
    bool keeps(const url::Url& address) const;
    // The same for an address as the engine gives it; one that does not parse is not kept.
    bool keeps(const char* uri) const;
};
WebViewData* web_view_data(WebKitWebView* view);

// engine_environment_gtk.cpp: the one web context, with its profile folder,
// languages, the web process extension and the handlers that serve every web view.
Result<WebKitWebContext*> ensure_web_context(Application::Impl& app);

// engine_view_gtk.cpp: a configured web view, not yet loading anything.
struct WebViewParts {
    WebKitWebView* view = nullptr;                   // floating until added to the window
    GObjectPtr<WebKitUserContentManager> content;
    std::vector<SignalConnection> connections;
};
WebViewParts create_web_view(WebKitWebContext* context, std::optional<Color> background);

// settings_gtk.cpp: the program's settings of a web view and its website
// policies, for its construction.
struct ViewSettings {
    GObjectPtr<WebKitSettings> settings;
    GObjectPtr<WebKitWebsitePolicies> policies;
};
ViewSettings view_settings();
// settings_gtk.cpp: the view's context menu without the inspector's entry.
void trim_context_menu(WebViewParts& parts);

// navigation_gtk.cpp: the web process extension stops main-frame requests for
// web addresses before they are sent, unless a window surely keeps them. Its
// filter is shared by all the context's web views, so it lets through only
// the hosts every window with a navigation hook keeps; whatever it stops is
// put to the view's hook. Called before the window's view loads.
void filter_navigations(WebKitWebContext* context, const WindowDescription& window);
// navigation_gtk.cpp: gives the extension the filter as it stands (web
// processes started from now on, and those running).
void publish_navigation_filter(WebKitWebContext* context);
// navigation_gtk.cpp: whether `uri` is the address the extension sends a stopped request to.
bool is_stopped_address(const char* uri);
// navigation_gtk.cpp: the view's navigation policy: every main-frame document
// held against the window's scope; requests for new windows open none, and
// one from the user's click on a link is taken as that click on the view.
void watch_navigation(WebViewParts& parts);

// process_gtk.cpp: a web process that dies under the view is replaced, and
// the page the window kept last loaded again, a few times a minute at most.
void recover_dead_engine(WebViewParts& parts);
// load_failure_gtk.cpp: a main-frame load of the window's own hosts that
// fails for a network reason, or that brings nothing for kSilentLoadLimit,
// gets the program's own page, and is tried again by itself. Called after
// watch_navigation, whose failure handler goes first.
void answer_load_failures(WebViewParts& parts);
// load_failure_gtk.cpp: whether the view shows the program's own page for a
// failed load, or has it on its way.
bool shows_own_page(WebKitWebView* view);
// dialogs_gtk.cpp: script dialogs and authentication challenges, shown only
// for documents the window trusts.
void watch_dialogs(WebViewParts& parts);
// dialogs_gtk.cpp: the document the web process last said asks `kind`, when the
// window trusts it (and, with `main_frame`, when it is the main frame's); the
// word is used up either way.
std::optional<url::Url> take_trusted_asker(WebKitWebView* view, std::string_view kind, bool main_frame);
// permissions_gtk.cpp: permission requests, denied unless a trusted document asks.
void watch_permissions(WebViewParts& parts);

// bridge_gtk.cpp: the page bridge of one web view.
class PageBridge {
public:
    PageBridge(Application::Impl& app, std::string window_label, WebKitWebView* view,
               WebKitUserContentManager* content);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// keys_gtk.cpp: the browser keys of a window's web view (reload, back and
// forward, find in page, print, zoom) and its find bar. Puts the view, under
// the find bar, into the window; lives no longer than the window's widgets.
class BrowserKeys {
public:
    BrowserKeys(GtkWindow* window, WebKitWebView* view);
    ~BrowserKeys();
    BrowserKeys(const BrowserKeys&) = delete;
    BrowserKeys& operator=(const BrowserKeys&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// notices_gtk.cpp: the window's notices, drawn over its web view in an
// overlay that takes the view's place in the window; nothing in them takes
// the keyboard focus. Lives no longer than the window's widgets.
class NoticeStrip {
public:
    NoticeStrip(WebKitWebView* view, NoticeBoard& board);
    ~NoticeStrip();
    NoticeStrip(const NoticeStrip&) = delete;
    NoticeStrip& operator=(const NoticeStrip&) = delete;

    // Shows what the board holds now; has it expire and drawn again when its next notice is due to go.
    void draw();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// local_origin_gtk.cpp
void register_local_origin(WebKitWebContext* context, Application::Impl& app);

// downloads_gtk.cpp
void handle_downloads(WebKitWebContext* context);

// icons_gtk.cpp: starts loading the default window icon: in a build tree, the
// PNG files beside the executable; installed, the icon named `icon_name` (the
// application identifier) in the icon theme. It is given to GTK, and to the
// windows there are by then, when the main loop runs.
void load_default_window_icon(const std::string& icon_name);
// icons_gtk.cpp: the path of `name` in `folder`; "" when the folder is
// unknown ("").
std::string in_folder(const std::string& folder, const char* name);

// renderer_gtk.cpp: without a GPU, sets the program's own environment so that
// the engine takes its software path. Called before GTK and the engine start,
// while the process has no other thread that reads its environment.
void choose_renderer();

// startup_gtk.cpp: the startup ids this launch was given, taken out of the
// environment (before GTK starts, which would read one of them itself), and
// put on `display` as its kind needs (after GTK has started), so that the
// first window comes forward and its launch's feedback ends when it maps.
StartupIds take_startup_ids();
void put_startup_ids(GdkDisplay* display, const StartupIds& ids);

// window_gtk.cpp
Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description);

}  // namespace orv::shell::gtk
