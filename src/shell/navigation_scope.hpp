// Which addresses a window keeps as its page without asking anyone: the part of
// a window's navigation rule that can be applied anywhere, as data. The engine
// applies it where no hook can be called (before a main-frame request leaves
// the web process, when a document commits, when a document calls the page
// bridge); the navigation hook is asked only about what it does not keep.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"

namespace orv::shell {

// Whether `address` is on the shell's own origin for one of `served_schemes`,
// in the form either engine serves it: "orvan://localhost/..." (the scheme's
// own handler) or "http://orvan.localhost/..." (a filtered host); never with a
// port, which would be someone else's server on the loopback interface.
bool is_local_address(const url::Url& address, std::span<const std::string> served_schemes);
bool is_local_address(const url::Url& address, std::span<const std::string_view> served_schemes);

struct NavigationScope {
    // Whole schemes kept whatever follows them ("about").
    std::vector<std::string> schemes;
    // Hosts kept for any scheme, compared as whole serialized hosts.
    std::vector<std::string> hosts;
    // The shell's own schemes, whose local origin is kept (is_local_address).
    std::vector<std::string> local_schemes;

    // In this order: the local origin; a kept scheme; a blob: address by its
    // origin (the origin of the address inside it, kept only when that is an
    // http(s) origin on a kept host); a kept host. Anything else, a data:
    // address among them, is not kept.
    bool keeps(const url::Url& address) const;

    // Whether a document at `document` (a frame's or the main frame's) speaks
    // for the application, so that it may raise dialogs and authentication
    // prompts and ask for permissions: a document on the local origin, or an
    // http(s) document (a blob: one by the origin inside it) on a kept host.
    // A document of any other origin, an opaque one among them (data:,
    // about:blank, a sandboxed frame), does not.
    bool trusts(const url::Url& document) const;

    // What two windows sharing one engine both keep.
    NavigationScope intersect(const NavigationScope& other) const;

    friend bool operator==(const NavigationScope&, const NavigationScope&) = default;
};

// Whether an address dropped onto a web view from another program may be
// given to the engine. The engine takes a dropped address as a click on a
// link to it, and puts it to the navigation rule like one: a web, mail or
// telephone address (kept in the window, or handed to its default program), or
// a file (given to the page's drop zone, else refused by the rule). Any other
// address, a javascript: one above all, which the engine would run in the
// page, is not given to it, and the drop does nothing.
bool droppable(const url::Url& address);

// How a dialog names the document that raised it: its origin
// ("https://app.example:8443"), or the address up to its path for one whose
// origin is opaque, so that the user sees who is asking, never the window's
// own address.
std::string dialog_title(const url::Url& document);

}  // namespace orv::shell
