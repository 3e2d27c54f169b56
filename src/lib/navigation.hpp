// Which top-level navigations of the main window may happen inside it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/opener.hpp"
#include "shell/navigation_scope.hpp"
#include "url/url.hpp"

namespace orv::lib {

// Hosts of Stripe's hosted checkout, Stripe's billing portal and Google's
// account sign-in: they stay in the window so payment and sign-in complete.
inline constexpr std::array<std::string_view, 3> kFixedHosts = {
    "checkout.stripe.com",
    "billing.stripe.com",
    "accounts.google.com",
};

// Schemes handed to the desktop's default programs when not kept in the window.
inline constexpr std::array<std::string_view, 4> kExternalSchemes = {"http", "https", "mailto", "tel"};

// Finds the opener at call time; returns null when there is none.
using OpenerLookup = std::function<desktop::ExternalOpener*()>;

// The navigation rule of the main web view. Holds the application's origin
// (only its host is used) and a way to reach the external opener.
class NavigationRule {
public:
    // `local_scheme` is the scheme of the shell's built-in pages.
    NavigationRule(const url::Url& app_origin, std::string local_scheme, OpenerLookup opener);

    // True: let the navigation happen in the window. False: cancel it; an
    // http(s), mailto or tel target has then been handed to the opener.
    bool operator()(const url::Url& target) const;

    // Exactly the addresses the rule lets happen in the window, as data: the
    // shell's own scheme and "about"; the application's host, then the fixed
    // hosts; a blob: address only by its origin. A data: address is never kept.
    const shell::NavigationScope& scope() const noexcept { return scope_; }

private:
    shell::NavigationScope scope_;
    OpenerLookup opener_;
};

// The window's scope for an application on `app_host`.
shell::NavigationScope navigation_scope(std::string_view app_host, std::string_view local_scheme);

// The rule as a plain function, for callers that hold the pieces themselves:
// true when `scope` keeps the target; otherwise a web, mail or telephone
// address goes to the opener, and the answer is false.
bool allow_navigation(const url::Url& target, const shell::NavigationScope& scope, desktop::ExternalOpener* opener);

}  // namespace orv::lib
