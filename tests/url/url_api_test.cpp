// The URL API beyond what the WPT data covers: record-level accessors, origins,
// error values, the hosts a navigation rule cares about, and odd bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "url/host.hpp"
#include "url/url.hpp"

namespace {

using orv::url::HostKind;
using orv::url::Origin;
using orv::url::ParseError;
using orv::url::Url;

Url must_parse(std::string_view input, std::string_view base = {}) {
    auto result = base.empty() ? orv::url::parse(input) : orv::url::parse(input, base);
    EXPECT_TRUE(result.has_value()) << input << ": " << (result ? "" : orv::url::describe(result.error()));
    return result ? *std::move(result) : Url{};
}

ParseError error_of(std::string_view input, std::string_view base = {}) {
    auto result = base.empty() ? orv::url::parse(input) : orv::url::parse(input, base);
    EXPECT_FALSE(result.has_value()) << input << " parsed as " << (result ? result->href() : "");
    return result ? ParseError::TooLong : result.error();
}

// ---- Accessors ------------------------------------------------------------------

TEST(UrlAccessors, EveryComponent) {
    const Url url = must_parse("HTTPS://us er:pa:ss@Example.COM:8443/a/./b/../c%2E/d?q=1 2&x='#frag ment");
    EXPECT_EQ(url.href(), "https://us%20er:pa%3Ass@example.com:8443/a/c%2E/d?q=1%202&x=%27#frag%20ment");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_TRUE(url.is_special());
    EXPECT_EQ(url.username(), "us%20er");
    EXPECT_EQ(url.password(), "pa%3Ass");
    EXPECT_EQ(url.host(), "example.com:8443");
    EXPECT_EQ(url.hostname(), "example.com");
    EXPECT_EQ(url.port(), "8443");
    EXPECT_EQ(url.port_number(), std::optional<std::uint16_t>(8443));
    EXPECT_EQ(url.host_kind(), HostKind::Domain);
    EXPECT_TRUE(url.has_host());
    EXPECT_EQ(url.pathname(), "/a/c%2E/d");
    EXPECT_FALSE(url.has_opaque_path());
    EXPECT_TRUE(url.has_query());
    EXPECT_EQ(url.query(), "q=1%202&x=%27");
    EXPECT_EQ(url.search(), "?q=1%202&x=%27");
    EXPECT_TRUE(url.has_fragment());
    EXPECT_EQ(url.fragment(), "frag%20ment");
    EXPECT_EQ(url.hash(), "#frag%20ment");
}

TEST(UrlAccessors, DefaultPortIsDropped) {
    const Url url = must_parse("https://example.com:0443/");
    EXPECT_EQ(url.href(), "https://example.com/");
    EXPECT_EQ(url.port(), "");
    EXPECT_EQ(url.port_number(), std::nullopt);
    EXPECT_EQ(url.host(), "example.com");
    EXPECT_EQ(must_parse("http://example.com:443/").port(), "443");
    EXPECT_EQ(must_parse("ws://example.com:80/").port(), "");
    EXPECT_EQ(must_parse("sc://example.com:80/").port(), "80");
}

TEST(UrlAccessors, EmptyQueryAndFragmentAreThereButBlank) {
    const Url url = must_parse("https://example.com/p?#");
    EXPECT_EQ(url.href(), "https://example.com/p?#");
    EXPECT_TRUE(url.has_query());
    EXPECT_TRUE(url.has_fragment());
    EXPECT_EQ(url.search(), "");
    EXPECT_EQ(url.hash(), "");
    EXPECT_EQ(url.query(), "");
    EXPECT_EQ(url.fragment(), "");

    const Url bare = must_parse("https://example.com");
    EXPECT_FALSE(bare.has_query());
    EXPECT_FALSE(bare.has_fragment());
    EXPECT_EQ(bare.pathname(), "/");
}

TEST(UrlAccessors, OpaquePaths) {
    const Url mail = must_parse("mailto:someone@example.com?subject=Hi");
    EXPECT_TRUE(mail.has_opaque_path());
    EXPECT_FALSE(mail.has_host());
    EXPECT_EQ(mail.host_kind(), HostKind::None);
    EXPECT_EQ(mail.pathname(), "someone@example.com");
    EXPECT_EQ(mail.search(), "?subject=Hi");
    EXPECT_EQ(mail.hostname(), "");
    EXPECT_EQ(mail.username(), "");

    const Url tel = must_parse("tel:+351210000000");
    EXPECT_EQ(tel.protocol(), "tel:");
    EXPECT_EQ(tel.pathname(), "+351210000000");
    EXPECT_FALSE(tel.is_special());
}

TEST(UrlAccessors, HostKinds) {
    EXPECT_EQ(must_parse("http://0x7f.1/").host_kind(), HostKind::IPv4);
    EXPECT_EQ(must_parse("http://0x7f.1/").hostname(), "127.0.0.1");
    EXPECT_EQ(must_parse("http://[0:0::1]:81/").host_kind(), HostKind::IPv6);
    EXPECT_EQ(must_parse("http://[0:0::1]:81/").host(), "[::1]:81");
    EXPECT_EQ(must_parse("sc://Host/").host_kind(), HostKind::Opaque);
    EXPECT_EQ(must_parse("sc://Host/").hostname(), "Host");
    EXPECT_EQ(must_parse("sc:///x").host_kind(), HostKind::Empty);
    EXPECT_EQ(must_parse("file:///C:/x").host_kind(), HostKind::Empty);
    EXPECT_EQ(must_parse("file://localhost/x").host_kind(), HostKind::Empty);
    EXPECT_EQ(must_parse("sc:/x").host_kind(), HostKind::None);
}

TEST(UrlAccessors, PathThatWouldReadAsAuthorityGetsDotPrefix) {
    const Url url = must_parse("web+demo:/.//not-a-host/");
    EXPECT_EQ(url.href(), "web+demo:/.//not-a-host/");
    EXPECT_EQ(url.pathname(), "//not-a-host/");
    EXPECT_EQ(must_parse("web+demo:/..//x", "web+demo:/a").href(), "web+demo:/.//x");
    // Used as a base, the "/." does not leak into the result.
    EXPECT_EQ(must_parse("y", "web+demo:/.//x/z").href(), "web+demo:/.//x/y");
    EXPECT_EQ(must_parse("/y", "web+demo:/.//x/z").href(), "web+demo:/y");
}

TEST(UrlAccessors, DefaultConstructedIsEmpty) {
    const Url url;
    EXPECT_EQ(url.href(), "");
    EXPECT_EQ(url.protocol(), "");
    EXPECT_EQ(url.scheme(), "");
    EXPECT_EQ(url.host(), "");
    EXPECT_EQ(url.pathname(), "");
    EXPECT_EQ(url.search(), "");
    EXPECT_EQ(url.hash(), "");
    EXPECT_TRUE(url.origin().opaque);
    // As a base it counts as none.
    EXPECT_EQ(orv::url::parse("x", &url).error(), ParseError::MissingSchemeNonRelativeUrl);
    EXPECT_EQ(orv::url::parse("https://a/", &url)->href(), "https://a/");
}

TEST(UrlAccessors, EqualityIsBySerialization) {
    EXPECT_EQ(must_parse("HTTPS://EXAMPLE.com:443"), must_parse("https://example.com/"));
    EXPECT_FALSE(must_parse("https://example.com/a") == must_parse("https://example.com/b"));
}

TEST(UrlAccessors, RelativeResolution) {
    const std::string base = "https://app.orvan.example/account/settings?tab=1#top";
    EXPECT_EQ(must_parse("/dashboard", base).href(), "https://app.orvan.example/dashboard");
    EXPECT_EQ(must_parse("billing", base).href(), "https://app.orvan.example/account/billing");
    EXPECT_EQ(must_parse("../..", base).href(), "https://app.orvan.example/");
    EXPECT_EQ(must_parse("?tab=2", base).href(), "https://app.orvan.example/account/settings?tab=2");
    EXPECT_EQ(must_parse("#bottom", base).href(), "https://app.orvan.example/account/settings?tab=1#bottom");
    EXPECT_EQ(must_parse("", base).href(), "https://app.orvan.example/account/settings?tab=1");
    EXPECT_EQ(must_parse("//other.example/x", base).href(), "https://other.example/x");
    EXPECT_EQ(must_parse("\\\\other.example\\x", base).href(), "https://other.example/x");

    const Url parsed_base = must_parse(base);
    EXPECT_EQ(orv::url::parse("/x", &parsed_base)->href(), "https://app.orvan.example/x");
}

// ---- Origins --------------------------------------------------------------------

TEST(UrlOrigin, TupleOrigins) {
    EXPECT_EQ(must_parse("https://app.orvan.example/dashboard?x#y").origin().serialize(), "https://app.orvan.example");
    EXPECT_EQ(must_parse("https://app.orvan.example:443/").origin().serialize(), "https://app.orvan.example");
    EXPECT_EQ(must_parse("https://app.orvan.example:8443/").origin().serialize(), "https://app.orvan.example:8443");
    EXPECT_EQ(must_parse("http://[::1]:80/").origin().serialize(), "http://[::1]");
    EXPECT_EQ(must_parse("http://user:pw@10.0.0.1:8080/").origin().serialize(), "http://10.0.0.1:8080");
    EXPECT_EQ(must_parse("ws://chat.example/").origin().serialize(), "ws://chat.example");
    EXPECT_EQ(must_parse("wss://chat.example:444/").origin().serialize(), "wss://chat.example:444");
    EXPECT_EQ(must_parse("ftp://files.example:21/").origin().serialize(), "ftp://files.example");

    const Origin o = must_parse("https://app.orvan.example:8443/x").origin();
    EXPECT_FALSE(o.opaque);
    EXPECT_EQ(o.scheme, "https");
    EXPECT_EQ(o.host, "app.orvan.example");
    EXPECT_EQ(o.port, std::optional<std::uint16_t>(8443));
    EXPECT_EQ(o, must_parse("HTTPS://APP.orvan.example:8443/other").origin());
    EXPECT_FALSE(o == must_parse("https://app.orvan.example/").origin());
}

TEST(UrlOrigin, OpaqueOrigins) {
    for (const char* input : {"file:///C:/x", "data:text/html,hi", "mailto:a@b.c", "tel:+1", "sc://host/",
                              "about:blank", "javascript:alert(1)"}) {
        const Origin o = must_parse(input).origin();
        EXPECT_TRUE(o.opaque) << input;
        EXPECT_EQ(o.serialize(), "null") << input;
    }
}

TEST(UrlOrigin, BlobTakesTheOriginOfItsPath) {
    EXPECT_EQ(must_parse("blob:https://app.orvan.example/550e8400-e29b").origin().serialize(),
              "https://app.orvan.example");
    EXPECT_EQ(must_parse("blob:https://app.orvan.example:443/x").origin().serialize(), "https://app.orvan.example");
    EXPECT_EQ(must_parse("blob:http://example.org:88/x").origin().serialize(), "http://example.org:88");
    // Only http and https paths give a tuple origin.
    for (const char* input : {"blob:ftp://host/x", "blob:wss://host/x", "blob:file:///x", "blob:blob:https://a/",
                              "blob:d3958f5c-0777", "blob:", "blob:https%3a//a/"})
        EXPECT_EQ(must_parse(input).origin().serialize(), "null") << input;
}

TEST(UrlOrigin, DefaultOriginIsOpaque) {
    EXPECT_EQ(Origin{}.serialize(), "null");
}

// ---- Errors ---------------------------------------------------------------------

TEST(UrlErrors, Values) {
    EXPECT_EQ(error_of("/dashboard"), ParseError::MissingSchemeNonRelativeUrl);
    EXPECT_EQ(error_of(""), ParseError::MissingSchemeNonRelativeUrl);
    EXPECT_EQ(error_of("x", "mailto:a@b.c"), ParseError::MissingSchemeNonRelativeUrl);
    EXPECT_EQ(error_of("http://user@/x"), ParseError::InvalidCredentials);
    EXPECT_EQ(error_of("https://user:pw@"), ParseError::InvalidCredentials);
    EXPECT_EQ(error_of("http://"), ParseError::HostMissing);
    EXPECT_EQ(error_of("https://?q"), ParseError::HostMissing);
    EXPECT_EQ(must_parse("http:///x").href(), "http://x/");  // extra slashes are skipped, not an empty host
    EXPECT_EQ(error_of("http://:80/"), ParseError::HostMissing);
    EXPECT_EQ(error_of("sc://:80/"), ParseError::HostMissing);
    EXPECT_EQ(error_of("http://exa mple.com/"), ParseError::HostInvalid);
    EXPECT_EQ(error_of("http://1.2.3.256/"), ParseError::HostInvalid);
    EXPECT_EQ(error_of("http://[::1/"), ParseError::HostInvalid);
    EXPECT_EQ(error_of("file://host:80/"), ParseError::HostInvalid);
    EXPECT_EQ(error_of("http://example.com:65536/"), ParseError::PortOutOfRange);
    EXPECT_EQ(error_of("http://example.com:99999999999999999999/"), ParseError::PortOutOfRange);
    EXPECT_EQ(error_of("http://example.com:8o/"), ParseError::PortInvalid);
    EXPECT_EQ(error_of("http://example.com:-1/"), ParseError::PortInvalid);
}

TEST(UrlErrors, FailingBaseFailsTheParse) {
    EXPECT_EQ(error_of("/x", "http://exa mple.com/"), ParseError::HostInvalid);
    EXPECT_EQ(error_of("https://ok.example/", "not a url"), ParseError::MissingSchemeNonRelativeUrl);
}

TEST(UrlErrors, Descriptions) {
    EXPECT_EQ(orv::url::describe(ParseError::MissingSchemeNonRelativeUrl), "relative URL without a base");
    for (auto e : {ParseError::MissingSchemeNonRelativeUrl, ParseError::InvalidCredentials, ParseError::HostMissing,
                   ParseError::HostInvalid, ParseError::PortOutOfRange, ParseError::PortInvalid, ParseError::TooLong})
        EXPECT_FALSE(orv::url::describe(e).empty());
    EXPECT_EQ(orv::url::describe(static_cast<ParseError>(200)), "invalid URL");
}

// ---- Hosts as a navigation rule sees them ------------------------------------------

TEST(UrlHosts, TheHostIsWhatFollowsTheLastAt) {
    EXPECT_EQ(must_parse("https://app.orvan.example@evil.example/").hostname(), "evil.example");
    EXPECT_EQ(must_parse("https://a@app.orvan.example@evil.example/").hostname(), "evil.example");
    EXPECT_EQ(must_parse("https://a@app.orvan.example@evil.example/").username(), "a%40app.orvan.example");
}

TEST(UrlHosts, BackslashEndsTheAuthorityOfSpecialUrls) {
    const Url url = must_parse("https://evil.example\\@app.orvan.example/");
    EXPECT_EQ(url.hostname(), "evil.example");
    EXPECT_EQ(url.pathname(), "/@app.orvan.example/");
    // Not for other schemes: there it is part of the userinfo.
    const Url other = must_parse("sc://evil.example\\@x/");
    EXPECT_EQ(other.hostname(), "x");
    EXPECT_EQ(other.username(), "evil.example%5C");
}

TEST(UrlHosts, Normalisation) {
    EXPECT_EQ(must_parse("https://APP.Orvan.EXAMPLE/").hostname(), "app.orvan.example");
    EXPECT_EQ(must_parse("https://app.orvan.example./").hostname(), "app.orvan.example.");
    EXPECT_EQ(must_parse("https://app%2Eorvan.example/").hostname(), "app.orvan.example");
    EXPECT_EQ(must_parse("https://\xEF\xBD\x81pp.orvan.example/").hostname(), "app.orvan.example");  // fullwidth a
    EXPECT_EQ(must_parse("https://faß.example/").hostname(), "xn--fa-hia.example");
    EXPECT_EQ(must_parse("https://\xE1\xBA\x9E.example/").hostname(), "xn--zca.example");  // capital sharp s
    EXPECT_EQ(must_parse("https://0x7f000001/").hostname(), "127.0.0.1");
    EXPECT_EQ(must_parse("https://017700000001/").hostname(), "127.0.0.1");
    EXPECT_EQ(must_parse("https://127.1/").hostname(), "127.0.0.1");
    EXPECT_EQ(must_parse("https://[0:0:0:0:0:ffff:7f00:1]/").hostname(), "[::ffff:7f00:1]");
    EXPECT_EQ(must_parse("https://[::127.0.0.1]/").hostname(), "[::7f00:1]");
    EXPECT_EQ(must_parse("https://[1:0:0:2:0:0:0:3]/").hostname(), "[1:0:0:2::3]");
    EXPECT_EQ(must_parse("https://[1:0:0:2:0:0:3:4]/").hostname(), "[1::2:0:0:3:4]");
}

TEST(UrlHosts, Rejected) {
    for (const char* input : {"https://app.orvan.example%00.evil/", "https://app.orvan.example%2F.evil/",
                              "https://a%25b/", "https://a<b/",
                              "https://\xE2\x80\x8D.example/", "https://1.2.3.4.5/", "https://0x100000000/",
                              "https://foo.09/", "https://[1:2:3:4:5:6:7:8:9]/", "https://[::1::2]/",
                              "https://[1.2.3.4]/", "https://%EF%BF%BD/", "https://\xFF.example/"})
        EXPECT_FALSE(orv::url::parse(input).has_value()) << input;
}

TEST(UrlHosts, AsciiPunycodeIsKeptAsWritten) {
    // Browser engines load such a host as it stands; so must we see it, or
    // it would be a host the navigation rule never hears of.
    auto url = orv::url::parse("https://XN--1ug.Example/");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->hostname(), "xn--1ug.example");
}

TEST(UrlHosts, IPv4Parts) {
    using orv::url::detail::ends_in_a_number;
    using orv::url::detail::parse_ipv4;
    EXPECT_EQ(parse_ipv4("0x7f.0.0.1"), std::optional<std::uint32_t>(0x7f000001));
    EXPECT_EQ(parse_ipv4("0x"), std::optional<std::uint32_t>(0));
    EXPECT_EQ(parse_ipv4("4294967295"), std::optional<std::uint32_t>(0xffffffff));
    EXPECT_EQ(parse_ipv4("4294967296"), std::nullopt);
    EXPECT_EQ(parse_ipv4("1.2.3.4."), std::optional<std::uint32_t>(0x01020304));
    EXPECT_EQ(parse_ipv4("1.2.3.4.."), std::nullopt);
    EXPECT_EQ(parse_ipv4("999999999999999999999999999999"), std::nullopt);
    EXPECT_TRUE(ends_in_a_number("a.1"));
    EXPECT_TRUE(ends_in_a_number("a.0x"));
    EXPECT_TRUE(ends_in_a_number("a.1."));
    EXPECT_FALSE(ends_in_a_number("1.a"));
    EXPECT_FALSE(ends_in_a_number("a.0xg"));
    EXPECT_FALSE(ends_in_a_number("."));
    EXPECT_FALSE(ends_in_a_number("a.."));
}

// ---- domain_to_ascii --------------------------------------------------------------

TEST(DomainToAscii, Basics) {
    EXPECT_EQ(orv::url::domain_to_ascii("App.Orvan.EXAMPLE"), std::optional<std::string>("app.orvan.example"));
    EXPECT_EQ(orv::url::domain_to_ascii("bücher.de"), std::optional<std::string>("xn--bcher-kva.de"));
    EXPECT_EQ(orv::url::domain_to_ascii("XN--ZCA.de"), std::optional<std::string>("xn--zca.de"));
    EXPECT_EQ(orv::url::domain_to_ascii(""), std::nullopt);
    EXPECT_EQ(orv::url::domain_to_ascii("a b"), std::nullopt);
    EXPECT_EQ(orv::url::domain_to_ascii("a%b"), std::nullopt);
    EXPECT_EQ(orv::url::domain_to_ascii("\xC3"), std::nullopt);  // truncated UTF-8
}

// Characters whose UTS #46 mapping changed after Unicode 15.0 get the newer
// mapping (src/url/idna_mapping_updates.txt) although our tables come from
// Unicode 15.0 data.
TEST(DomainToAscii, CurrentMappingTable) {
    const auto same = [](const char* a, const char* b) {
        const auto x = orv::url::domain_to_ascii(a), y = orv::url::domain_to_ascii(b);
        EXPECT_TRUE(x.has_value()) << a;
        EXPECT_EQ(x, y) << a << " vs " << b;
    };
    same("\xE1\xBA\x9E" "x", "\xC3\x9F" "x");          // U+1E9E maps to U+00DF, not "ss"
    same("\xE2\x84\xB2" "x", "\xE2\x85\x8E" "x");      // U+2132 -> U+214E
    same("\xE1\x82\xA0" "x", "\xE2\xB4\x80" "x");      // Georgian capital -> small
    same("a\xE3\x85\xA4" "b", "ab");                   // U+3164 is ignored
    same("a\xE1\xA0\x8E" "b", "ab");                   // U+180E is ignored
    // Newly valid characters stay rejected by the older data: a failure, never
    // a different host.
    EXPECT_EQ(orv::url::domain_to_ascii("a\xE1\xA0\x86" "b"), std::nullopt);  // U+1806
}

// ---- Odd input --------------------------------------------------------------------

TEST(UrlOddInput, TrimmingAndTabs) {
    EXPECT_EQ(must_parse("  \x01https://exa\tmple.com/a\nb\r  \x1f").href(), "https://example.com/ab");
    EXPECT_EQ(error_of("\t\n "), ParseError::MissingSchemeNonRelativeUrl);
    EXPECT_EQ(must_parse("\t\n ", "https://b/c").href(), "https://b/c");
}

TEST(UrlOddInput, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(must_parse("https://h/\xFF?\xC3#\xE2\x82").href(), "https://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    EXPECT_EQ(must_parse("https://h/\xF0\x9F\x98").href(), "https://h/%EF%BF%BD");
    EXPECT_EQ(must_parse("https://h/\xED\xA0\x80").href(), "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD");  // surrogate
    EXPECT_EQ(must_parse("https://h/\xC3\xA9").href(), "https://h/%C3%A9");
    EXPECT_EQ(must_parse("sc://\xFF/").href(), "sc://%EF%BF%BD/");
    EXPECT_EQ(must_parse("sc:\xC0\x80").href(), "sc:%EF%BF%BD%EF%BF%BD");  // overlong NUL
    EXPECT_FALSE(orv::url::parse("https://\xFF/").has_value());
    EXPECT_FALSE(orv::url::parse("https://%FF/").has_value());
}

TEST(UrlOddInput, EmbeddedNul) {
    const std::string path("https://h/a\0b", 13);
    EXPECT_EQ(must_parse(path).href(), "https://h/a%00b");
    EXPECT_FALSE(orv::url::parse(std::string("https://a\0b/", 12)).has_value());
    EXPECT_FALSE(orv::url::parse(std::string("sc://a\0b/", 9)).has_value());
    EXPECT_EQ(must_parse(std::string("sc:a\0b", 6)).href(), "sc:a%00b");
    EXPECT_EQ(must_parse(std::string("\0https://h/\0", 12)).href(), "https://h/");
}

// Random bytes, biased towards the characters that steer the parser: nothing
// throws, and whatever parses re-parses to itself.
TEST(UrlOddInput, RandomBytesNeverThrowAndSerializationIsStable) {
    static const char kAlphabet[] = "/\\?#@:[].%2eE:|aZ09 \t\n\x00\x7f\x80\xC3\xA9\xFF\xE1\xBA\x9Exn--";
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    const char* prefixes[] = {"", "http://", "https://a", "file:", "file://", "sc:", "sc://", "blob:https://", "//"};
    const Url base = must_parse("https://base.example/dir/file?q#f");
    const Url file_base = must_parse("file:///C:/dir/file");
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string input = prefixes[rng() % std::size(prefixes)];
        const int length = static_cast<int>(rng() % 24);
        for (int k = 0; k < length; ++k)
            input.push_back(rng() % 4 == 0 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()]);
        for (const Url* b : {static_cast<const Url*>(nullptr), &base, &file_base}) {
            orv::expected<Url, ParseError> result = orv::url::parse("x");
            ASSERT_NO_THROW(result = orv::url::parse(input, b));
            if (!result) continue;
            const auto again = orv::url::parse(result->href());
            ASSERT_TRUE(again.has_value()) << result->href();
            ASSERT_EQ(again->href(), result->href());
            ASSERT_NO_THROW((void)result->origin().serialize());
        }
    }
}

// ---- Long components --------------------------------------------------------------
//
// The parser copies paths, queries and fragments in runs, looking at 16 bytes
// at a time for the next byte to act on; a short input, or the last bytes of a
// long one, are looked at differently. These put that byte at every offset
// from the start and from the end.

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(UrlRuns, ByteToEncodeAtEveryOffset) {
    for (std::size_t k = 0; k < 50; ++k) {
        const std::string a = repeat('a', k), b = repeat('b', 49 - k) + "z";  // nothing trimmed
        EXPECT_EQ(must_parse("https://h/" + a + " " + b).pathname(), "/" + a + "%20" + b) << k;
        EXPECT_EQ(must_parse("https://h/" + a + "\xC3\xA9" + b).pathname(), "/" + a + "%C3%A9" + b) << k;
        EXPECT_EQ(must_parse("https://h/?" + a + "'" + b).search(), "?" + a + "%27" + b) << k;
        EXPECT_EQ(must_parse("sc://h/?" + a + "'" + b).search(), "?" + a + "'" + b) << k;
        EXPECT_EQ(must_parse("https://h/#" + a + "`" + b).hash(), "#" + a + "%60" + b) << k;
        EXPECT_EQ(must_parse("https://h/#" + a + "\xFF" + b).hash(), "#" + a + "%EF%BF%BD" + b) << k;
        // Bytes that end a component.
        const Url url = must_parse("https://h/" + a + "?" + b + "#" + a);
        EXPECT_EQ(url.pathname(), "/" + a) << k;
        EXPECT_EQ(url.query(), b) << k;
        EXPECT_EQ(url.fragment(), a) << k;
        EXPECT_EQ(must_parse("https://h/" + a + "\\" + b).pathname(), "/" + a + "/" + b) << k;
        EXPECT_EQ(must_parse("sc://h/" + a + "\\" + b).pathname(), "/" + a + "\\" + b) << k;
    }
}

TEST(UrlRuns, NoByteToEncode) {
    for (std::size_t n = 0; n < 70; ++n) {
        const std::string a = repeat('a', n);
        const Url url = must_parse("https://h/" + a + "?" + a + "#" + a);
        EXPECT_EQ(url.href(), "https://h/" + a + "?" + a + "#" + a) << n;
    }
}

TEST(UrlRuns, DotSegmentsAtEveryOffset) {
    for (std::size_t k = 0; k < 40; ++k) {
        const std::string a = repeat('a', k);
        EXPECT_EQ(must_parse("https://h/" + a + "/x/../y").pathname(), "/" + a + "/y") << k;
        EXPECT_EQ(must_parse("https://h/" + a + "/x/%2E%2e/y").pathname(), "/" + a + "/y") << k;
        EXPECT_EQ(must_parse("https://h/" + a + "/./y/.").pathname(), "/" + a + "/y/") << k;
        EXPECT_EQ(must_parse("https://h/" + a + "/x\\..\\y").pathname(), "/" + a + "/y") << k;
        EXPECT_EQ(must_parse("https://h/" + a + "/x/..?q").pathname(), "/" + a + "/") << k;
        // Dots and "%" elsewhere in a segment are text.
        EXPECT_EQ(must_parse("https://h/" + a + ".b/%2e%2E.c/..d").pathname(), "/" + a + ".b/%2e%2E.c/..d") << k;
    }
}

TEST(UrlRuns, HostsOfEveryLength) {
    for (std::size_t n = 1; n < 40; ++n) {
        const std::string host = repeat('A', n) + ".Example";
        const std::string lower = repeat('a', n) + ".example";
        EXPECT_EQ(must_parse("https://" + host + "/").hostname(), lower) << n;
        EXPECT_EQ(must_parse("https://" + host + ":8080").host(), lower + ":8080") << n;
        EXPECT_EQ(must_parse("https://" + host + ":443?q").href(), "https://" + lower + "/?q") << n;
        EXPECT_EQ(must_parse("https://" + host + "\\x").href(), "https://" + lower + "/x") << n;
        EXPECT_EQ(must_parse("https://u@" + host + "#f").href(), "https://u@" + lower + "/#f") << n;
        EXPECT_EQ(must_parse("https://" + host + ":8080@x/").host(), "x") << n;
        EXPECT_EQ(error_of("https://" + host + ":80x/"), ParseError::PortInvalid) << n;
        EXPECT_EQ(error_of("https://" + host + ":65536/"), ParseError::PortOutOfRange) << n;
        EXPECT_EQ(error_of("https://" + host + "^/"), ParseError::HostInvalid) << n;
    }
    EXPECT_EQ(must_parse("https://0x7F.1/").hostname(), "127.0.0.1");
    EXPECT_EQ(must_parse("https://EXAMPLE.com.:0/").host(), "example.com.:0");
}

}  // namespace
