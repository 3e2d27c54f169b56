/*
 * Decides which failed page loads get the program's own page, how long to wait before each retry,
 * and what that page says. An address counts only when its scheme is http or https and its host is
 * in the scope. The page text comes from one of two constant tables: page_language() picks the
 * language from the user's list, and load_failure_page_html() takes that choice, selects the table
 * and the sentence for the failure, and passes them to own_page_html(). RetrySchedule alone keeps
 * state, a failure count that next() raises and succeeded() clears.
 */
#include "shell/load_failure.hpp"

#include <algorithm>
#include <cctype>

#include "shell/own_page.hpp"

namespace orv::shell {

bool answers_load_failure(const NavigationScope& scope, const url::Url& address) {
    if (address.scheme() != "http" && address.scheme() != "https") return false;
    const std::string_view host = address.hostname();
    // The match is on the whole host name, so a subdomain counts only when it is listed itself.
    return !host.empty() && std::find(scope.hosts.begin(), scope.hosts.end(), host) != scope.hosts.end();
}

std::chrono::seconds RetrySchedule::next() {
    // 2 << 5 is 64: from the sixth failure on, the longest pause.
    const int doublings = std::min(failures_, 5);
    // Counting stops at 5, which keeps the shift small however long the failures go on. The pauses
    // run 2, 4, 8, 16, 32 and then 60 seconds, the last cut down from 64.
    if (failures_ < 5) ++failures_;
    return std::min(kLongest, kFirst * (1 << doublings));
}

namespace {

// The language part of a locale or language tag, lower-cased: "pt_PT.UTF-8",
// "pt-BR" and "PT" are all "pt".
std::string primary_language(std::string_view tag) {
    std::string out;
    for (const char c : tag) {
        if (c == '_' || c == '-' || c == '.' || c == '@') break;
        // The cast matters because tolower() is undefined for a negative char, which a byte above
        // 0x7F can be.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Both tables fill these fields by position and every field has the same type, so swapped entries
// would still compile. A new field needs its text at the same place in each table.
struct Texts {
    std::string_view tag;
    std::string_view heading;
    std::string_view again;
    std::string_view address_label;
    std::string_view retry;
    std::string_view refused, reset, name, offline, secure, timed_out;
};

constexpr Texts kEnglish{
    "en",
    "This page cannot be reached",
    "Orvanel will try again by itself, and at once when the network comes back.",
    "Address:",
    "Retry",
    "The server refused the connection.",
    "The connection to the server was lost before the page arrived.",
    "The server\u2019s name could not be found.",
    "This computer is not connected to the network.",
    "A secure connection to the server could not be made.",
    "The server did not answer in time.",
};

constexpr Texts kPortuguese{
    "pt",
    "N\u00e3o \u00e9 poss\u00edvel abrir esta p\u00e1gina",
    "O Orvanel vai tentar de novo automaticamente, e assim que a rede voltar.",
    "Endere\u00e7o:",
    "Tentar de novo",
    "O servidor recusou a liga\u00e7\u00e3o.",
    "A liga\u00e7\u00e3o ao servidor perdeu-se antes de a p\u00e1gina chegar.",
    "N\u00e3o foi poss\u00edvel encontrar o nome do servidor.",
    "Este computador n\u00e3o est\u00e1 ligado \u00e0 rede.",
    "N\u00e3o foi poss\u00edvel estabelecer uma liga\u00e7\u00e3o segura ao servidor.",
    "O servidor n\u00e3o respondeu a tempo.",
};

std::string_view what_happened(const Texts& texts, LoadFailure why) {
    switch (why) {
        case LoadFailure::Refused: return texts.refused;
        case LoadFailure::Reset: return texts.reset;
        case LoadFailure::NameNotResolved: return texts.name;
        case LoadFailure::Offline: return texts.offline;
        case LoadFailure::SecureConnection: return texts.secure;
        case LoadFailure::TimedOut: return texts.timed_out;
    }
    // Reached only by a value outside the enumerators. Without a default case, the compiler can
    // warn when a new LoadFailure has no sentence.
    return texts.reset;
}

}  // namespace

PageLanguage page_language(std::span<const std::string> preferred) {
    for (const std::string& tag : preferred) {
        // The user's order decides: "fr_FR", "pt_PT.UTF-8", "en" gives Portuguese, as "fr" is
        // passed over and "pt" comes before "en".
        const std::string language = primary_language(tag);
        if (language == "pt") return PageLanguage::Portuguese;
        if (language == "en") return PageLanguage::English;
    }
    return PageLanguage::English;
}

std::string load_failure_page_html(std::string_view address, LoadFailure why, PageLanguage language) {
    const Texts& texts = language == PageLanguage::Portuguese ? kPortuguese : kEnglish;
    return own_page_html({
        .language = texts.tag,
        .heading = texts.heading,
        .lines = {what_happened(texts, why), texts.again},
        .address_label = texts.address_label,
        .address = address,
        .button_id = "retry",
        .button_label = texts.retry,
    });
}

}  // namespace orv::shell
