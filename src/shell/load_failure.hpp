// An application that cannot be reached: which failed main-frame loads the
// program answers with a page of its own (instead of the engine's one line),
// when it tries again by itself, and that page, in the user's language.
//
// Only the window's own web hosts count (the application's host and the
// fixed hosts it keeps), and only failures of the network: an HTTP error
// status is a page the server sent, and stays the application's; a foreign
// host's failure and a frame's are the engine's.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "shell/navigation_scope.hpp"
#include "url/url.hpp"

namespace orv::shell {

// Why a main-frame load brought nothing, as the page tells the user.
enum class LoadFailure {
    Refused,           // the server (or the proxy) refused the connection
    Reset,             // the connection was lost before the page came
    NameNotResolved,   // the server's name is unknown
    Offline,           // no network to reach it over
    SecureConnection,  // no secure connection could be made (a certificate among the reasons)
    TimedOut,          // nothing came back in time
};

// A main-frame load that has received nothing for this long has failed
// (LoadFailure::TimedOut): the engine itself would wait for minutes.
inline constexpr std::chrono::seconds kSilentLoadLimit{30};

// Whether a failed main-frame load of `address` is the program's to answer:
// an http or https address on a host the window keeps (scope.hosts). With no
// navigation rule the window has no hosts of its own, and nothing counts.
bool answers_load_failure(const NavigationScope& scope, const url::Url& address);

// The pauses before each automatic retry after a failure: 2 s, then twice the
// last, at most 60 s; back to 2 s once a load has succeeded.
class RetrySchedule {
public:
    static constexpr std::chrono::seconds kFirst{2};
    static constexpr std::chrono::seconds kLongest{60};

    // The pause before the next retry, and one failure more counted.
    std::chrono::seconds next();
    void succeeded() { failures_ = 0; }

private:
    int failures_ = 0;
};

// The languages the program's own pages speak.
enum class PageLanguage { English, Portuguese };

// The language of the program's pages for a user whose interface languages
// are `preferred`, most preferred first, each a locale or language tag as the
// system gives it ("pt_PT.UTF-8", "pt-BR", "en", "C"): the first one the pages
// speak; English when none is.
PageLanguage page_language(std::span<const std::string> preferred);

// The page shown at `address` (the failed address, any text, written in
// escaped): what happened in plain words, which address, that it is tried
// again by itself, and a Retry button that is a link to `address`.
std::string load_failure_page_html(std::string_view address, LoadFailure why, PageLanguage language);

}  // namespace orv::shell
