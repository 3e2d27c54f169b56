// The page bridge: a script message handler with reply on the web view's user
// content manager, and the document-start script that gives pages
// `window.__ORVAN_BRIDGE__.invoke(cmd, args)`. Each request carries this run's
// key, which only the injected script knows; every request goes through the
// access check before anything runs.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/bridge_names.hpp"
#include "shell/page_bridge.hpp"

namespace orv::shell::gtk {

namespace {

// The message handler shares the bridge object's name.
const std::string kMessageHandler(kBridgeObject);

// Defines the bridge object before any page script runs. The key and the
// message handler are captured in a closure, so page script cannot read them
// back through the object it is given. Each request also carries the address
// of the document that sent it, read through the location's own getter taken
// before any page script ran (the property cannot be redefined), so that the
// shell judges the sender and not whatever the view shows at that moment.
std::string bridge_script(const std::string& key) {
    const std::string handler = orv::json_quote(kMessageHandler);
    const std::string object = orv::json_quote(kBridgeObject);
    const std::string invoke = std::string(kBridgeInvoke);
    return "(function () {\n"
           "  'use strict';\n"
           // The program's own pages are given as text with no address of
           // their own (about:blank to the engine), like other about: and
           // data: documents: they get no bridge and never hold the key.
           "  if (location.protocol === 'about:' || location.protocol === 'data:') return;\n"
           "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
           "  var handler = handlers && handlers[" + handler + "];\n"
           "  if (!handler) return;\n"
           "  var post = handler.postMessage.bind(handler);\n"
           "  var href = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(location, 'href').get, location);\n"
           "  var key = " + orv::json_quote(key) + ";\n"
           "  function " + invoke + "(cmd, args) {\n"
           "    try {\n"
           "      return post({ cmd: String(cmd), args: args === undefined ? {} : args, key: key, href: href() });\n"
           "    } catch (e) {\n"
           "      return Promise.reject(e);\n"
           "    }\n"
           "  }\n"
           "  Object.defineProperty(window, " + object + ", {\n"
           "    value: Object.freeze({ " + invoke + ": " + invoke + " }),\n"
           "    writable: false, enumerable: false, configurable: false\n"
           "  });\n"
           "})();\n";
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::optional<std::string> optional_string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    std::unique_ptr<char, GFreeDeleter> text(jsc_value_to_string(value.get()));
    if (!text) return std::nullopt;
    return std::string(text.get());
}

std::string string_property(JSCValue* object, const char* name) {
    return optional_string_property(object, name).value_or(std::string());
}

std::string json_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value) return "null";
    std::unique_ptr<char, GFreeDeleter> json(jsc_value_to_json(value.get(), 0));
    return json ? std::string(json.get()) : std::string("null");
}

}  // namespace

struct PageBridge::State {
    Application::Impl& app;
    std::string window_label;
    WebKitWebView* view;
    WebKitUserContentManager* content;
    std::vector<SignalConnection> connections;

    void handle(JSCValue* message, WebKitScriptMessageReply* reply) {
        // The program's own page has no script and no key; nothing that
        // speaks while it is shown is answered.
        if (shows_own_page(view)) return;
        Decision decision = decide(message);
        switch (decision.kind) {
            case Decision::Kind::Drop:
                // Nothing is held for a dropped request: the reply is let go
                // unanswered, so a flood of them leaves nothing behind.
                return;
            case Decision::Kind::Reject:
                webkit_script_message_reply_return_error_message(reply, decision.message.c_str());
                return;
            case Decision::Kind::Dispatch:
            case Decision::Kind::DispatchApp:
                dispatch(message, decision, reply);
                return;
        }
    }

    Decision decide(JSCValue* message) const {
        Request request{{}, window_label, window_label, std::nullopt, false};
        if (!jsc_value_is_object(message)) return app.access->decide(request, RequestOrigin::remote(std::nullopt));
        const std::string command = string_property(message, "cmd");
        const std::optional<std::string> key = optional_string_property(message, "key");
        // The sending document's address, as the bridge script read it; one
        // the window does not keep as its page gets no answer.
        const std::string sender = string_property(message, "href");
        const WebViewData* data = web_view_data(view);
        request.command = command;
        request.key = key ? std::optional<std::string_view>(*key) : std::nullopt;
        request.from_kept_document = !data || data->keeps(sender.c_str());
        const std::string_view served[] = {kLocalScheme};
        return app.access->decide(request, classify_origin(sender, served));
    }

    void dispatch(JSCValue* message, const Decision& decision, WebKitScriptMessageReply* reply) {
        const std::string args = json_property(message, "args");
        auto result = run_page_command(*app.owner, app.services, decision, args);
        if (!result) {
            webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
            return;
        }
        auto value = GObjectPtr<JSCValue>::adopt(
            jsc_value_new_from_json(jsc_value_get_context(message), result->c_str()));
        if (!value) {
            webkit_script_message_reply_return_error_message(reply, "invalid command reply");
            return;
        }
        webkit_script_message_reply_return_value(reply, value.get());
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
        static_cast<State*>(data)->handle(message, reply);
        return TRUE;
    }
};

PageBridge::PageBridge(Application::Impl& app, std::string window_label, WebKitWebView* view,
                       WebKitUserContentManager* content)
    : state_(new State{app, std::move(window_label), view, content, {}}) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + kMessageHandler;
    state_->connections.push_back(connect<&State::on_message>(content, signal.c_str(), state_.get()));

    add_top_frame_script(content, bridge_script(app.bridge_key));
    for (const Service& service : app.services) {
        for (const std::string& source : service.page_scripts) add_top_frame_script(content, source);
    }
}

PageBridge::~PageBridge() { state_->connections.clear(); }

}  // namespace orv::shell::gtk
