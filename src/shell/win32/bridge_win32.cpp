// The page bridge: the bridge script and the services' page scripts go into
// every top document before its own scripts; a page's message is put to the
// access check with its sender's address, and the answer goes back only to a
// document of the sender's origin.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_win32.hpp"
#include "shell/bridge_names.hpp"
#include "shell/local_origin.hpp"
#include "shell/message_bridge.hpp"
#include "shell/page_bridge.hpp"
#include "shell/win32/backend_win32.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

void on_message(ViewState& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
    Application::Impl& app = state.app;
    if (!app.access) return;
    // The program's own page has no script; nothing that speaks while it is
    // shown is answered.
    if (shows_own_page(state)) return;
    CoString source;
    if (FAILED(args->get_Source(source.put()))) return;
    const std::string sender = source.utf8();
    CoString text;
    std::optional<BridgeMessage> message;
    if (SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) message = read_bridge_message(text.utf8());

    const std::string& label = state.config.window_label;
    Request request{{}, label, label, std::nullopt, keeps(state, sender)};
    if (message) {
        request.command = message->command;
        if (message->key) request.key = *message->key;
    }
    const std::string_view served[] = {kLocalScheme};
    const Decision decision = app.access->decide(request, classify_origin(sender, served));
    if (!message) return;  // nothing to answer to

    std::string reply;
    switch (decision.kind) {
        case Decision::Kind::Drop:
            return;
        case Decision::Kind::Reject:
            reply = bridge_reply_error(message->id, decision.message);
            break;
        case Decision::Kind::Dispatch:
        case Decision::Kind::DispatchApp: {
            auto result = app.owner ? run_page_command(*app.owner, app.services, decision, message->args_json)
                                    : Result<std::string>(fail("the application is gone"));
            reply = result ? bridge_reply_ok(message->id, *result) : bridge_reply_error(message->id, result.error().message);
            break;
        }
    }
    // The reply goes to whatever document the view shows now: only to the
    // sender's origin, never to a page that came after it from elsewhere.
    CoString now;
    if (!state.view || FAILED(state.view->get_Source(now.put())) ||
        start_origin_of(now.utf8()) != start_origin_of(sender)) {
        return;
    }
    state.view->PostWebMessageAsJson(to_wide(reply).c_str());
}

}  // namespace

std::vector<std::string> page_scripts(const Application::Impl& app) {
    std::vector<std::string> scripts{message_bridge_script(app.bridge_key)};
    for (const Service& service : app.services) {
        for (const std::string& source : service.page_scripts) scripts.push_back(top_document_only(source));
    }
    return scripts;
}

void attach_bridge(const std::shared_ptr<ViewState>& state) {
    EventToken token;
    if (SUCCEEDED(state->view->add_WebMessageReceived(
            view_handler<ICoreWebView2WebMessageReceivedEventHandler>(state, &on_message).get(), &token))) {
        state->message_token = token;
    }
}

}  // namespace orv::shell::win32
