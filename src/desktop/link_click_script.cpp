/*
 * Builds, once per process, the JavaScript that takes over clicks on links meant for a new window.
 * The script passes over clicks that are already cancelled, use another button or hold Meta or
 * Alt, then looks for a link with a non-empty href and an http, https, mailto or tel address. Only
 * when all of this holds does it cancel the click and send the absolute URL through the bridge.
 */
#include "desktop/link_click_script.hpp"

#include <string>

#include "shell/bridge_names.hpp"

namespace orv::desktop {

namespace {

// One listener on the window, in the bubbling phase, so that a page's own
// handlers run first and may cancel the click themselves. The placeholders are
// filled with the bridge's names at first use.
constexpr std::string_view kTemplate = R"js((function () {
  "use strict";
  var OPENABLE_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  function attribute(node, name) {
    return typeof node.getAttribute === "function" ? node.getAttribute(name) : null;
  }

  // The innermost link on the event's composed path, which crosses shadow roots.
  function findLink(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") return node;
    }
    return null;
  }

  function linkTarget(link) {
    return typeof link.target === "string" ? link.target : attribute(link, "target");
  }

  // The link's absolute URL, or null. An HTML link resolves its href itself;
  // an SVG link's href is not a string, so its attribute is resolved here.
  function linkUrl(link) {
    var resolved = typeof link.href === "string" ? link.href : attribute(link, "href");
    try {
      return new URL(resolved, document.baseURI);
    } catch (e) {
      return null;
    }
  }

  // Fire and forget: the outcome, success or refusal, is not the page's business.
  function sendToOpener(url) {
    try {
      var pending = window["@BRIDGE_OBJECT@"]["@BRIDGE_INVOKE@"]("@OPEN_URL_COMMAND@", { url: url.toString() });
      if (pending && typeof pending.then === "function") pending.then(undefined, function () {});
    } catch (e) {
      // No bridge in this document: the click stays cancelled and nothing opens.
    }
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = findLink(event);
    if (!link) return;
    var href = attribute(link, "href");
    if (href === null || href === "") return;
    if (linkTarget(link) !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url = linkUrl(link);
    if (!url || OPENABLE_PROTOCOLS.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    sendToOpener(url);
  });
})();
)js";

// Replaces each occurrence in place. The placeholder must not be empty, since an empty string is
// found at every position and the search would not end.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // Searching goes on behind the inserted value, so a value that contains the placeholder is
        // not expanded again. In "a@X@b" a four-character value for "@X@" goes in at 1, and the
        // next search starts at 5, on the "b".
        at += value.size();
    }
}

std::string build_script() {
    std::string script(kTemplate);
    // The values land unescaped inside double-quoted JavaScript strings, so none of them may hold
    // a quote, a backslash or a line break.
    replace_all(script, "@BRIDGE_OBJECT@", shell::kBridgeObject);
    replace_all(script, "@BRIDGE_INVOKE@", shell::kBridgeInvoke);
    replace_all(script, "@OPEN_URL_COMMAND@", kOpenUrlCommand);
    return script;
}

}  // namespace

std::string_view link_click_script() {
    // Initialised on the first call, even if several threads arrive together; the returned view
    // points into this string, so it stays valid until static objects are destroyed at exit.
    static const std::string script = build_script();
    return script;
}

}  // namespace orv::desktop
