// Generated URL text for the URL benchmark and the differential test, and a
// summary of a parse result for comparing two parsers. The same seed gives the
// same text with every compiler and standard library: the generator is our own
// (the <random> distributions differ between libraries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::url_testing {

// splitmix64: small, fast and good enough to pick words.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() noexcept {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number in [0, n).
    std::size_t below(std::size_t n) noexcept { return static_cast<std::size_t>(next() % n); }
    // True `percent` times in a hundred.
    bool chance(unsigned percent) noexcept { return below(100) < percent; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) noexcept {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

namespace corpus_detail {

inline constexpr std::string_view kSubdomains[] = {"www", "api", "cdn", "docs", "shop", "mail", "static", "app",
                                                   "blog", "news", "m", "accounts", "images", "support"};
inline constexpr std::string_view kDomains[] = {
    "example", "orvan", "northwind", "contoso", "fabrikam", "tailspin", "wingtiptoys", "adventure-works",
    "litware", "proseware", "lucernepublishing", "margiestravel", "treyresearch", "fourthcoffee", "alpineski",
    "coho", "humongousinsurance", "wideworldimporters", "blueyonder", "woodgrovebank"};
inline constexpr std::string_view kTlds[] = {"com", "com", "com", "org", "net", "io", "de", "fr", "co.uk", "dev",
                                             "app", "example", "test"};
inline constexpr std::string_view kWords[] = {
    "account",  "settings", "billing", "invoices", "products", "catalog", "search",   "user",    "users",
    "profile",  "orders",   "cart",    "checkout", "article",  "articles", "news",    "blog",    "posts",
    "category", "items",    "view",    "edit",     "download", "assets",   "images",  "static",  "js",
    "css",      "v1",       "v2",      "api",      "docs",     "guide",    "reference", "help",  "support",
    "dashboard", "reports", "team",    "projects", "tasks",    "issues",   "pull",    "files",   "media",
    "en-us",    "de",       "fr",      "2024",     "2025",     "summer-sale", "release-notes", "getting-started"};
inline constexpr std::string_view kExtensions[] = {".html", ".php", ".png", ".jpg", ".js", ".css", ".pdf", ".json"};
inline constexpr std::string_view kKeys[] = {"q",      "id",        "page",       "sort",   "filter", "lang",
                                             "ref",    "utm_source", "utm_medium", "utm_campaign", "session",
                                             "token",  "limit",     "offset",     "view",   "tab",    "s",
                                             "redirect_uri", "client_id", "state", "format", "v"};
inline constexpr std::string_view kValues[] = {"true",   "false",  "desc",   "asc",   "newsletter", "email",
                                               "google", "twitter", "en",    "de-DE", "grid",       "list",
                                               "open",   "closed", "json",   "all",   "spring-2025", "cpc"};
inline constexpr std::string_view kFragments[] = {"top", "comments", "section-2", "pricing", "faq", "reviews",
                                                  "step-3", "L120"};

inline void append_number(std::string& out, std::uint64_t n) {
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) out.push_back(digits[--k]);
}

// `length` letters and digits, as in a session id or an upload name.
inline void append_token(Rng& rng, std::string& out, std::size_t length) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = 0; i < length; ++i) out.push_back(kAlphabet[rng.below(sizeof kAlphabet - 1)]);
}

inline void append_hex(Rng& rng, std::string& out, std::size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) out.push_back(kHex[rng.below(16)]);
}

}  // namespace corpus_detail

// An ordinary web address: https (http now and then) on a host of one or two
// labels under a common top-level domain, a path of a few words, ids, slugs
// or a file name, a query of key=value pairs more often than not, and now and
// then a fragment, a port, upper case in the host, a "+" or an encoded space,
// a raw space or a non-ASCII word that must be encoded. About 80 bytes on
// average; every one parses.
inline std::string realistic_url(Rng& rng) {
    using namespace corpus_detail;
    std::string url = rng.chance(90) ? "https://" : "http://";
    if (rng.chance(70)) url.append(rng.pick(kSubdomains)).push_back('.');
    url.append(rng.pick(kDomains)).push_back('.');
    url.append(rng.pick(kTlds));
    if (rng.chance(4)) {
        for (char& c : url)
            if (c >= 'a' && c <= 'z' && rng.chance(30)) c = static_cast<char>(c - 32);
    }
    if (rng.chance(3)) {
        url.push_back(':');
        append_number(url, 8000 + rng.below(1000));
    }

    const std::size_t segments = 1 + rng.below(5);
    for (std::size_t i = 0; i < segments; ++i) {
        url.push_back('/');
        switch (rng.below(10)) {
            case 0: append_number(url, rng.below(1000000)); break;
            case 1: append_hex(rng, url, 8 + rng.below(25)); break;
            case 2:  // a slug
                url.append(rng.pick(kWords)).push_back('-');
                url.append(rng.pick(kWords)).push_back('-');
                url.append(rng.pick(kWords));
                break;
            case 3:
                if (rng.chance(30)) {
                    url.append("caf\xC3\xA9-m\xC3\xBCnchen");  // encoded by the parser
                    break;
                }
                [[fallthrough]];
            default: url.append(rng.pick(kWords)); break;
        }
    }
    if (rng.chance(15)) {
        url.push_back('/');
        append_token(rng, url, 4 + rng.below(12));
        url.append(rng.pick(kExtensions));
    } else if (rng.chance(15)) {
        url.push_back('/');
    }

    if (rng.chance(60)) {
        const std::size_t pairs = 1 + rng.below(4);
        for (std::size_t i = 0; i < pairs; ++i) {
            url.push_back(i == 0 ? '?' : '&');
            url.append(rng.pick(kKeys)).push_back('=');
            switch (rng.below(8)) {
                case 0: append_number(url, rng.below(100000)); break;
                case 1: append_token(rng, url, 8 + rng.below(24)); break;
                case 2:
                    url.append(rng.pick(kWords));
                    url.append(rng.chance(50) ? "+" : "%20");
                    url.append(rng.pick(kWords));
                    break;
                case 3:
                    if (rng.chance(20)) {
                        url.append("new york");  // a raw space, encoded by the parser
                        break;
                    }
                    [[fallthrough]];
                default: url.append(rng.pick(kValues)); break;
            }
        }
    }
    if (rng.chance(10)) url.append("#").append(rng.pick(kFragments));
    return url;
}

// Odd text: pieces that steer the parser (schemes, slashes and backslashes,
// dot segments plain and encoded, "@", ":", brackets, IPv4 and IPv6 pieces,
// drive letters, "%", non-ASCII and ill-formed UTF-8, tabs, newlines, controls
// and spaces) thrown together at random. Most of it is no URL at all; it is for
// comparing parsers, not for timing.
inline std::string odd_url(Rng& rng) {
    static constexpr std::string_view kPieces[] = {
        "http:", "https:", "HTTP:", "file:", "ws:", "wss:", "ftp:", "mailto:", "data:", "foo:", "a+b-c.d:",
        "javascript:", "//", "/", "\\", "\\\\", "/\\", ".", "..", "%2e", "%2E", ".%2e", "%2e.", "%2e%2E",
        "@", ":", "::", "[", "]", "?", "#", "&", "=", "%", "%41", "%7", "%zz", "%00", "%ff", "%C3%A9",
        "0", "1", "255", "256", "0x", "0x7f", "0X1", "1.2.3.4", "127.0.0.1", "192.168.0.257", "4294967295",
        "09", "::1", "1::", "::ffff:1.2.3.4", "fe80::1%25eth0", "1:2:3:4:5:6:7:8", "C:", "c|", "C|/",
        "localhost", "LOCALHOST", "example", ".com", "EXAMPLE.org", "xn--", "xn--nxasmq6b", "xn--a",
        "user", "pass", "a", "b", "Z", "~", "!", "$", "'", "(", ")", "*", "+", ",", ";", "<", ">", "^",
        "`", "{", "}", "|", "\"", " ", "\t", "\n", "\r", "\x01", "\x1F", "\x7F", "\xC3\xA9", "b\xC3\xBC" "cher",
        "\xE2\x80\x8D", "\xE2\x80\x8C", "\xEF\xBC\x8E", "\xE3\x80\x82", "\xCE\xA3", "\xD7\x90", "\xF0\x9F\x98\x80",
        "\xC3", "\xE2\x82", "\x80", "\xFF", "\xED\xA0\x80", "\xC0\xAF", "\xEF\xBF\xBD", "\xC2\xAD",
        ":80", ":443", ":0", ":65535", ":65536", ":99999999999", ":8x", "80", "443", "index.html", "a/b/c",
        "?q=1", "#frag", "x%2Fy", "\\.\\", "/./", "/../", "..\\", "%2e%2e/"};
    std::string out;
    const std::size_t count = rng.below(12);
    for (std::size_t i = 0; i < count; ++i) out.append(rng.pick(kPieces));
    return out;
}

// Everything a caller can read from a parse result, as one string: equal
// strings mean equal results. `Result` is an expected<Url, ParseError> of any
// URL library with this interface.
template <class Result>
std::string outcome(const Result& r) {
    if (!r) return "failure " + std::to_string(static_cast<int>(r.error()));
    const auto& u = *r;
    std::string s;
    const auto field = [&](std::string_view v) { s.append(v).push_back('\x1F'); };
    field(u.href());
    field(u.protocol());
    field(u.username());
    field(u.password());
    field(u.host());
    field(u.hostname());
    field(u.port());
    field(u.pathname());
    field(u.search());
    field(u.hash());
    field(u.scheme());
    field(u.query());
    field(u.fragment());
    field(u.origin().serialize());
    s += std::to_string(static_cast<int>(u.host_kind()));
    s += u.is_special() ? 'S' : 's';
    s += u.has_host() ? 'H' : 'h';
    s += u.has_opaque_path() ? 'O' : 'o';
    s += u.has_query() ? 'Q' : 'q';
    s += u.has_fragment() ? 'F' : 'f';
    s += u.port_number() ? std::to_string(*u.port_number()) : "-";
    return s;
}

}  // namespace orv::url_testing
