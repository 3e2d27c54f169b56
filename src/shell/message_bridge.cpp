/*
 * Builds the page script that turns calls into posted JSON texts, reads such a text back into a
 * BridgeMessage, and writes the replies that settle the calls. The id ties the two sides together:
 * the script files each call's resolve and reject functions under a fresh number, and a reply must
 * carry that number to find them. The key passed to message_bridge_script() returns in each
 * message the script posts; read_bridge_message() hands it on without checking it.
 */
#include "shell/message_bridge.hpp"

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "shell/bridge_names.hpp"

namespace orv::shell {

// A call is stored in `pending` before it is posted, and taken out when its reply arrives or when
// posting throws, so it settles once and a repeated reply is ignored. Arguments that cannot be
// turned into text throw before the call is stored, which rejects the promise and leaves no entry
// behind. An "error" member decides for rejection by its presence, even if its value is empty.
std::string message_bridge_script(std::string_view key) {
    const std::string object = orv::json_quote(kBridgeObject);
    // Goes into the script unquoted, as a function name and a property name, so it must be a valid
    // JavaScript identifier.
    const std::string invoke(kBridgeInvoke);
    // Everything the script calls after page script may have run is taken
    // here, first: the channel's own functions, the JSON functions, the
    // Promise constructor.
    return "(function () {\n"
           "  'use strict';\n"
           "  if (window !== window.top) return;\n"
           // The program's own pages are given as text (about:blank or data:
           // to the engine): they get no bridge and never hold the key.
           "  var protocol = window.location && window.location.protocol;\n"
           "  if (protocol === 'about:' || protocol === 'data:') return;\n"
           "  var channel = window.chrome && window.chrome.webview;\n"
           "  if (!channel || typeof channel.postMessage !== 'function') return;\n"
           "  var post = channel.postMessage.bind(channel);\n"
           "  var listen = channel.addEventListener.bind(channel);\n"
           "  var stringify = JSON.stringify;\n"
           "  var PromiseType = Promise;\n"
           "  var create = Object.create;\n"
           "  var hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);\n"
           "  var key = " + orv::json_quote(key) + ";\n"
           "  var pending = create(null);\n"
           "  var next = 1;\n"
           "  listen('message', function (event) {\n"
           "    var reply = event && event.data;\n"
           "    if (!reply || typeof reply !== 'object' || typeof reply.id !== 'number') return;\n"
           "    var call = pending[reply.id];\n"
           "    if (!call) return;\n"
           "    delete pending[reply.id];\n"
           "    if (hasOwn(reply, 'error')) call.reject(reply.error);\n"
           "    else call.resolve(reply.ok);\n"
           "  });\n"
           "  function " + invoke + "(cmd, args) {\n"
           "    return new PromiseType(function (resolve, reject) {\n"
           "      var id = next++;\n"
           "      var message = create(null);\n"
           "      message.id = id;\n"
           "      message.cmd = String(cmd);\n"
           "      message.args = args === undefined ? {} : args;\n"
           "      message.key = key;\n"
           "      var text = stringify(message);\n"
           "      pending[id] = { resolve: resolve, reject: reject };\n"
           "      try {\n"
           "        post(text);\n"
           "      } catch (e) {\n"
           "        delete pending[id];\n"
           "        reject(e);\n"
           "      }\n"
           "    });\n"
           "  }\n"
           "  Object.defineProperty(window, " + object + ", {\n"
           "    value: Object.freeze({ " + invoke + ": " + invoke + " }),\n"
           "    writable: false, enumerable: false, configurable: false\n"
           "  });\n"
           "})();\n";
}

std::string top_document_only(std::string_view script) {
    std::string out = "if (window === window.top) {\n";
    out.append(script);
    // The line break before the brace keeps a script that ends in a // comment from swallowing it.
    out += "\n}\n";
    return out;
}

std::optional<BridgeMessage> read_bridge_message(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // is turned away by the next check.
    const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    const auto id = value.find("id");
    const auto cmd = value.find("cmd");
    // An id written as 7.0 is refused too, since the parser holds it as a floating-point number.
    if (id == value.end() || !id->is_number_integer() || cmd == value.end() || !cmd->is_string()) return std::nullopt;
    BridgeMessage message;
    message.id = id->get<std::int64_t>();
    message.command = cmd->get<std::string>();
    // The args are written out anew from the parsed value, so spacing and member order may differ
    // from the posted text. Without args the text stays "null".
    if (const auto args = value.find("args"); args != value.end()) message.args_json = args->dump();
    // A key that is not a string is treated as absent and the message is still returned, so the
    // caller has to handle a missing key.
    if (const auto key = value.find("key"); key != value.end() && key->is_string()) message.key = key->get<std::string>();
    return message;
}

std::string bridge_reply_ok(std::int64_t id, std::string_view result_json) {
    // The result is spliced in as it stands, so it has to be one complete JSON value: `{}` for id
    // 7 gives `{"id":7,"ok":{}}`. Empty text is not JSON and becomes an error reply.
    if (!nlohmann::json::accept(result_json)) return bridge_reply_error(id, "invalid command reply");
    std::string out = "{\"id\":" + std::to_string(id) + ",\"ok\":";
    out.append(result_json);
    out += '}';
    return out;
}

std::string bridge_reply_error(std::int64_t id, std::string_view message) {
    std::string out = "{\"id\":" + std::to_string(id) + ",\"error\":";
    orv::append_json_string(out, message);
    out += '}';
    return out;
}

}  // namespace orv::shell
