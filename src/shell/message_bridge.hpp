// The page bridge over an engine's plain message channel (a page posts a text
// to the shell, the shell posts JSON back to the page), as the WebView2
// engine offers it through `window.chrome.webview`. Nothing here touches the
// engine: the page script, the reading of one request, and the texts of the
// replies.
//
// A request is a JSON text posted by the bridge script:
//   {"id": 7, "cmd": "plugin:opener|open_url", "args": {...}, "key": "<this run's key>"}
// A reply is posted back as JSON and settles the call with that id:
//   {"id": 7, "ok": <the command's JSON reply>}   or   {"id": 7, "error": "<rejection text>"}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::shell {

// The script that defines the bridge object (`window.__ORVAN_BRIDGE__` with
// its `invoke(cmd, args)` returning a Promise) in the top document, before any
// page script runs. The key lives only in the script's closure; the message
// is built on an object without a prototype and turned into text with the
// JSON functions taken before the page could replace them, so no page code
// runs while the key is in reach. In a frame, and in an about: or data:
// document (the program's own pages among them), it does nothing.
std::string message_bridge_script(std::string_view key);

// Wraps a script the shell adds to every page so that it runs only in the top
// document (the engine adds such scripts to frames too).
std::string top_document_only(std::string_view script);

struct BridgeMessage {
    std::int64_t id = 0;
    std::string command;
    std::string args_json = "null";   // the args as JSON text
    std::optional<std::string> key;   // absent when the message carried none
};

// Reads a request as the bridge script posts it. Nothing when the text is
// not a JSON object with an integral "id" and a string "cmd".
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

// The reply texts. `result_json` must be JSON text; when it is not, the call
// is rejected with "invalid command reply" instead.
std::string bridge_reply_ok(std::int64_t id, std::string_view result_json);
std::string bridge_reply_error(std::int64_t id, std::string_view message);

}  // namespace orv::shell
