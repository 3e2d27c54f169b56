// Each frame's document, as it gets its script environment and before any of
// its own script runs, is judged by its origin: the origin the engine gave it,
// read in the program's own script world, where no page script runs. So a
// blank frame counts as the document that made it, a srcdoc frame as its
// parent, a blob: document as the origin inside its address, and a data:
// document or a sandboxed one (no origin) as untrusted.
//
// A document outside the trusted origins gets alert, confirm and prompt that
// answer as dismissed at once (undefined, false, null), fixed on its window so
// that nothing can put the engine's own back; a fresh blank frame it makes is a
// document of its origin and gets the same. Its say before its page is left is
// taken away: a listener of the program's own world, the first on its window,
// stops the event before any of the page's listeners hears it.
//
// A trusted document keeps its dialogs, and tells the view its origin just
// before the engine asks and that the asking is over just after; likewise for
// pointer lock, and before its page is left. Messages to the view arrive in
// the order sent, before the engine's own question.
#include "shell/gtk/extension/asking_gtk.hpp"

#include <string>

#include "shell/gtk/boundary_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk::web_extension {

namespace {

struct Guard {
    WebKitWebExtension* extension = nullptr;
    const NavigationScope* scope = nullptr;
    WebKitScriptWorld* world = nullptr;  // the program's own script world
};

Guard guard;  // one per web process, like the extension

// Who tells the view: a document of a page.
struct Asker {
    guint64 page_id = 0;
    std::string origin;
    bool main_frame = false;
};

// Untrusted documents: dialogs answered as dismissed, never shown.
constexpr const char* kSilencedDialogs = R"js((function () {
  'use strict';
  var define = Object.defineProperty;
  function fix(name, value) {
    try { define(window, name, {value: value, writable: false, enumerable: true, configurable: false}); }
    catch (e) {}
  }
  fix('alert', function alert() {});
  fix('confirm', function confirm() { return false; });
  fix('prompt', function prompt() { return null; });
}))js";

// Trusted documents: the same calls, told to the view around them.
constexpr const char* kToldDialogs = R"js((function (tell) {
  'use strict';
  var apply = Reflect.apply, define = Object.defineProperty, global = window;
  function wrap(target, name, kind) {
    var original = target[name];
    if (typeof original !== 'function') return;
    var told = function () {
      tell(kind);
      try { return apply(original, this === undefined ? global : this, arguments); } finally { tell(''); }
    };
    try { define(target, name, {value: told, writable: true, enumerable: true, configurable: true}); }
    catch (e) {}
  }
  wrap(window, 'alert', 'dialog');
  wrap(window, 'confirm', 'dialog');
  wrap(window, 'prompt', 'dialog');
  if (typeof Element === 'function') wrap(Element.prototype, 'requestPointerLock', 'pointer-lock');
}))js";

// In the program's own world, before the page's listeners: the document is
// about to be left; an untrusted one gets no say.
constexpr const char* kLeaving = R"js((function (tell, trusted) {
  'use strict';
  addEventListener('beforeunload', function (event) {
    tell('beforeunload');
    if (!trusted) event.stopImmediatePropagation();
  }, true);
}))js";

void tell(const char* kind, gpointer data) {
    const auto* asker = static_cast<const Asker*>(data);
    WebKitWebPage* page = webkit_web_extension_get_page(guard.extension, asker->page_id);
    if (!page) return;
    GVariant* parameters = g_variant_new("(ssb)", kind ? kind : "", asker->origin.c_str(), asker->main_frame);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kAskingMessage, parameters), nullptr, nullptr,
                                         nullptr);  // takes the floating refs
}

// Runs `script`, a function, in `context` with the document's tell() and
// whether it is trusted. False when it threw.
bool run(JSCContext* context, const char* script, const Asker& asker, bool trusted) {
    auto function = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, script, -1));
    auto told = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
        context, "tell", guarded_signal<tell>(), new Asker(asker), [](gpointer p) { delete static_cast<Asker*>(p); },
        G_TYPE_NONE, 1, G_TYPE_STRING));
    if (function && jsc_value_is_function(function.get())) {
        auto result = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(function.get(), JSC_TYPE_VALUE, told.get(),
                                                                          G_TYPE_BOOLEAN, trusted, G_TYPE_NONE));
    }
    const bool threw = jsc_context_get_exception(context) != nullptr || !function;
    jsc_context_clear_exception(context);
    return !threw;
}

// The serialized origin of the frame's document, read where no page script
// runs; "null" for a document without one.
std::string document_origin(WebKitFrame* frame) {
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard.world));
    if (!context) return "null";
    auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), "String(self.origin)", -1));
    char* text = value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr;
    std::string origin = text ? text : "null";
    g_free(text);
    return origin;
}

bool trusted(const std::string& origin) {
    const auto address = url::parse(origin);
    return address && guard.scope->trusts(*address);
}

void stop_document(WebKitFrame* frame) {
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
    if (!context) return;
    auto result = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), "window.stop()", -1));
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const Asker asker{webkit_web_page_get_id(page), document_origin(frame), webkit_frame_is_main_frame(frame) != FALSE};
    const bool trusts = trusted(asker.origin);
    auto page_world = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
    auto own_world = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard.world));
    bool guarded = page_world && own_world;
    if (guarded) guarded = run(page_world.get(), trusts ? kToldDialogs : kSilencedDialogs, asker, trusts);
    if (guarded) guarded = run(own_world.get(), kLeaving, asker, trusts);
    // An untrusted frame's document that could not be guarded gets no
    // content. The main frame's is never stopped here: only documents the
    // window keeps commit there, and stopping one would leave the window on a
    // frozen page; its unannounced dialogs are dismissed by the view.
    if (!guarded && !trusts && !webkit_frame_is_main_frame(frame)) stop_document(frame);
}

// A frame's document whose check failed gets no content: it might be untrusted.
void refuse_document(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) stop_document(frame);
}

}  // namespace

void guard_asking(WebKitWebExtension* extension, const NavigationScope& scope) {
    guard.extension = extension;
    guard.scope = &scope;
    guard.world = webkit_script_world_new_with_name("orvan-asking");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     (guarded_signal<on_window_object_cleared, refuse_document>()), nullptr);
}

}  // namespace orv::shell::gtk::web_extension
