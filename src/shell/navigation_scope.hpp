// Which addresses a window keeps as its page without asking anyone: the part of
// a window's navigation rule that can be applied anywhere, as data. The engine
// applies it where no hook can be called (before a main-frame request leaves
// the web process, when a document commits, when a document calls the page
// bridge); the navigation hook is asked only about what it does not keep.
#pragma once

#include <string>
#include <vector>

#include "url/url.hpp"

namespace orv::shell {

struct NavigationScope {
    // Whole schemes kept whatever follows them (the shell's own, "about").
    std::vector<std::string> schemes;
    // Hosts kept for any scheme, compared as whole serialized hosts.
    std::vector<std::string> hosts;

    // In this order: a kept scheme; a blob: address by its origin (the origin
    // of the address inside it, kept only when that is an http(s) origin on a
    // kept host); a kept host. Anything else, a data: address among them, is
    // not kept.
    bool keeps(const url::Url& address) const;

    // What two windows sharing one engine both keep.
    NavigationScope intersect(const NavigationScope& other) const;

    friend bool operator==(const NavigationScope&, const NavigationScope&) = default;
};

}  // namespace orv::shell
