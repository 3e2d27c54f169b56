/*
 * Checks how a request for a local address becomes a response, first end to end and then step by
 * step. The end-to-end tests give serve_local_request() a store, a URL and an origin, and compare
 * status, headers and body. The later tests take the start origin, the path cut from the URL, the
 * list of keys to try and the choice of content type on their own, so a failure there points at
 * the step that broke. The stores are small and built per test, except where the program's
 * embedded assets are used.
 */
#include "shell/local_origin.hpp"

#include <gtest/gtest.h>

#include "start_page.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::kStartPage;
constexpr std::string_view kAppOrigin = "https://app.orvan.example";

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The compressed start page, and the one-byte Brotli stream of empty content:
// two distinct bodies, enough to tell which key a request hit.
std::span<const std::uint8_t> page_stream() {
    // Static, so that the store outlives the call and the returned span does not refer into a
    // destroyed local. It relies on the embedded store having at least one entry.
    static const AssetStore store = embedded_assets();
    return store.list()[0].compressed;
}
constexpr std::uint8_t kEmptyStream[] = {0x06};
// Stands for an entry that cannot be decompressed; the tests expect such an entry to be passed
// over as if its key were absent.
constexpr std::uint8_t kCorruptStream[] = {0xFF, 0x00, 0xFF};

// The result is compared as a whole vector, so the order matters and an additional header in a
// response fails the test.
std::vector<Header> headers(std::string_view origin, std::string_view type) {
    return {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", std::string(type)}};
}

void expect_start_page(const LocalResponse& r, std::string_view origin, std::string_view type = "text/html") {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers, headers(origin, type));
    EXPECT_EQ(text_of(r.body), kStartPage);
}

TEST(LocalOrigin, EveryPathOfTheProgramStoreGetsTheStartPage) {
    const AssetStore store = embedded_assets();
    // Paths with no asset of their own end at the start page: "dashboard" misses as /dashboard,
    // /dashboard.html and /dashboard/index.html, then /index.html answers. "nope.css?x" is still
    // text/html, because the type follows the bytes served before the extension asked for.
    for (std::string_view url : {
             "orvan://localhost",
             "orvan://localhost/",
             "orvan://localhost/index.html",
             "orvan://localhost/index.html/",
             "orvan://localhost/index%2Ehtml",
             "orvan://localhost/index%2ehtml",
             "http://orvan.localhost/",
             "https://orvan.localhost/index.html",
             "https://orvan.localhost:8443/index.html",
             "orvan://localhost/dashboard",
             "orvan://localhost/a/b/c",
             "orvan://localhost/nope?x=1",
             "orvan://localhost/nope#frag",
             "orvan://localhost/nope?x=1#frag",
             "orvan://localhost/nope.css?x",
             "orvan://localhost?only=query",
             "orvan://localhost#only-fragment",
             "orvan://localhost/%FF%FE",
             "orvan://localhost/../../etc/passwd",
         }) {
        SCOPED_TRACE(url);
        expect_start_page(serve_local_request(store, url, kAppOrigin), kAppOrigin);
    }
}

TEST(LocalOrigin, SvgPathsAreTypedByTheirExtension) {
    const AssetStore store = embedded_assets();
    // The second URL shows that the query is cut off before the extension is read and that the
    // extension's case does not matter.
    for (std::string_view url : {"orvan://localhost/logo.svg", "orvan://localhost/img/LOGO.SVG?v=2"}) {
        SCOPED_TRACE(url);
        expect_start_page(serve_local_request(store, url, kAppOrigin), kAppOrigin, "image/svg+xml");
    }
}

TEST(LocalOrigin, AllowOriginIsTheStartOriginAsGiven) {
    const AssetStore store = embedded_assets();
    // The origin is copied into the header without being normalized, so a port and the literal
    // "null" come back unchanged.
    for (std::string_view origin : {"https://app.orvan.example:8443", "http://127.0.0.1:5000", "null"}) {
        SCOPED_TRACE(origin);
        expect_start_page(serve_local_request(store, "orvan://localhost/", origin), origin);
    }
}

TEST(LocalOrigin, MissingStartPageIsA500NamingThePath) {
    // The page can be missing in three ways: other keys only, an entry that does not decompress,
    // or no entries at all. The response must be the same for each.
    const AssetStore without_page{{"/other.html", page_stream()}};
    const AssetStore corrupt_page{{"/index.html", kCorruptStream}};
    const AssetStore empty_store;

    struct Case {
        std::string_view url;
        std::string_view body;
    };
    // The message names the decoded path, not the URL: "/docs/x/?q#f" loses its query and trailing
    // slash and becomes "docs/x", and the invalid byte %FF shows up as U+FFFD.
    for (const Case& c : {
             Case{"orvan://localhost/", "asset not found: index.html"},
             Case{"orvan://localhost/docs/x/?q#f", "asset not found: docs/x"},
             Case{"orvan://localhost/caf%C3%A9", "asset not found: caf\xC3\xA9"},
             Case{"orvan://localhost/%FF", "asset not found: \xEF\xBF\xBD"},
         }) {
        // The list holds pointers because an initializer list of stores would copy them.
        for (const AssetStore* store : {&without_page, &corrupt_page, &empty_store}) {
            SCOPED_TRACE(c.url);
            const LocalResponse r = serve_local_request(*store, c.url, "null");
            EXPECT_EQ(r.status, 500);
            EXPECT_EQ(r.headers, headers("null", "text/plain; charset=utf-8"));
            EXPECT_EQ(text_of(r.body), c.body);
        }
    }
}

TEST(LocalOrigin, LookupsGoPathThenHtmlThenIndexThenStartPage) {
    struct Case {
        std::string_view hit_key;    // holds the empty body
        std::string_view later_key;  // holds the start page and must not be chosen
        std::string_view url;
    };
    // Each row stores two keys, and the empty body proves that the earlier one was taken. For
    // "/docs/" the row holds /docs.html and /docs/index.html, so the .html form has to win. The
    // "a//b" row also shows that doubled slashes collapse to the key /a/b.
    for (const Case& c : {
             Case{"/docs", "/docs.html", "orvan://localhost/docs"},
             Case{"/docs.html", "/docs/index.html", "orvan://localhost/docs/"},
             Case{"/docs/index.html", "/index.html", "orvan://localhost/docs"},
             Case{"/a/b", "/index.html", "orvan://localhost/a//b"},
             Case{"/index.html", "/index.html.html", "orvan://localhost/"},
         }) {
        SCOPED_TRACE(c.url);
        // The later key goes into the store first, so picking by insertion order would return the
        // start page and fail the test.
        const AssetStore store{{c.later_key, page_stream()}, {c.hit_key, kEmptyStream}};
        const LocalResponse r = serve_local_request(store, c.url, kAppOrigin);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.empty());
    }
}

TEST(LocalOrigin, CorruptEntryFallsThroughToTheNextTry) {
    // /docs is found but does not decompress, /docs.html and /docs/index.html do not exist, so the
    // fourth try serves the page with status 200.
    const AssetStore store{{"/docs", kCorruptStream}, {"/index.html", page_stream()}};
    expect_start_page(serve_local_request(store, "orvan://localhost/docs", kAppOrigin), kAppOrigin);
}

TEST(LocalOrigin, ContentTypeOfAnEmptyBodyComesFromTheExtension) {
    // An empty body is a hit like any other. If it were treated as a miss, the request would fall
    // through to /index.html and come back as text/html. With no bytes to sniff, the extension
    // decides, and "notes", which has none, is text/plain.
    const AssetStore store{{"/app.js", kEmptyStream}, {"/notes", kEmptyStream}, {"/index.html", page_stream()}};
    EXPECT_EQ(serve_local_request(store, "orvan://localhost/app.js", kAppOrigin).headers,
              headers(kAppOrigin, "text/javascript"));
    EXPECT_EQ(serve_local_request(store, "orvan://localhost/notes", kAppOrigin).headers,
              headers(kAppOrigin, "text/plain"));
}

// Attacks the allowed-origin header: scheme, host and port must survive, the
// path, query, fragment and credentials must not, and an address without an
// origin of its own must give "null" rather than some text of its own.
TEST(StartOriginOf, IsTheSerializedOriginOrNull) {
    const struct {
        const char* address;
        const char* origin;
    } cases[] = {
        {"https://app.orvan.example/dashboard?x=1#y", "https://app.orvan.example"},
        {"https://APP.orvan.example:443/", "https://app.orvan.example"},     // default port dropped
        {"http://app.orvan.test:8123/dashboard", "http://app.orvan.test:8123"},
        {"https://user:pw@app.orvan.example/", "https://app.orvan.example"},
        {"http://orvan.localhost/index.html", "http://orvan.localhost"},
        {"data:text/html,<p>hi</p>", "null"},
        {"about:blank", "null"},
        {"not a url", "null"},
        {"", "null"},
    };
    // The host comes back in lower case, and a port stays only when it is not the scheme's
    // default: 443 goes from the https address, 8123 stays on the http one.
    for (const auto& c : cases) EXPECT_EQ(start_origin_of(c.address), c.origin) << c.address;
}

TEST(LocalAssetPath, FollowsTheRequestSteps) {
    struct Case {
        std::string_view url;
        std::string_view path;
    };
    // The path ends at the first "?" or "#", whichever comes first, and only one trailing slash is
    // dropped: "/index.html//" leaves "index.html/", and "//" leaves an empty path rather than
    // index.html. Malformed escapes such as "%zz" stay as written. Invalid UTF-8 becomes U+FFFD:
    // twice for the bytes C0 AF, once for the cut-off sequence E2 80.
    for (const Case& c : {
             Case{"orvan://localhost", "index.html"},
             Case{"orvan://localhost/", "index.html"},
             Case{"https://orvan.localhost", "index.html"},
             Case{"http://orvan.localhost:8080/x", "x"},
             Case{"orvan://localhost/index.html", "index.html"},
             Case{"orvan://localhost/index.html/", "index.html"},
             Case{"orvan://localhost/index.html//", "index.html/"},
             Case{"orvan://localhost//", ""},
             Case{"orvan://localhost/a/b/", "a/b"},
             Case{"orvan://localhost/a?b/c#d", "a"},
             Case{"orvan://localhost/a#b?c", "a"},
             Case{"orvan://localhost/a/?b", "a"},
             Case{"orvan://localhost/a%2Fb", "a/b"},
             Case{"orvan://localhost/%2F%2F", "//"},  // the trailing "/" goes before decoding
             Case{"orvan://localhost/a%20b", "a b"},
             Case{"orvan://localhost/%zz%4", "%zz%4"},
             Case{"orvan://localhost/%E2%80%A6", "\xE2\x80\xA6"},
             Case{"orvan://localhost/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"orvan://localhost/%E2%80", "\xEF\xBF\xBD"},
             Case{"/index.html", "index.html"},
             Case{"", "index.html"},
         }) {
        EXPECT_EQ(local_asset_path(c.url), c.path) << c.url;
    }
}

TEST(AssetKeyCandidates, AreThePathItsHtmlItsIndexAndTheStartPage) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(asset_key_candidates("docs"), (Keys{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
    // Duplicates are not removed: /index.html is both the first and the last try.
    EXPECT_EQ(asset_key_candidates("index.html"),
              (Keys{"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}));
    // The suffix is added before the slashes are tidied. "a//b/" plus ".html" is "a//b/.html",
    // which becomes /a/b/.html and not /a/b.html.
    EXPECT_EQ(asset_key_candidates("a//b/"), (Keys{"/a/b", "/a/b/.html", "/a/b/index.html", "/index.html"}));
}

TEST(ChooseContentType, SniffingFirstThenExtension) {
    struct Case {
        std::string_view path;
        std::string_view bytes;
        std::string_view type;
    };
    // Rows with zero bytes pass a length, since a string_view made from a plain literal would stop
    // at the first zero. "pic.PNG" holds only text, so its extension decides, in either case.
    // "font" has no extension, so font/woff can only have come from its bytes.
    for (const Case& c : {
             Case{"index.html", kStartPage, "text/html"},
             Case{"about", kStartPage, "text/html"},
             Case{"notes.txt", kStartPage, "text/html"},        // a definite signature wins
             Case{"logo.svg", kStartPage, "image/svg+xml"},     // .svg is never sniffed
             Case{"logo.svg", "\x89PNG\r\n\x1A\n", "image/svg+xml"},
             Case{"app.js", "let a = 1;", "text/javascript"},     // plain text: extension decides
             Case{"app.mjs", "\xEF\xBB\xBFlet a;", "text/javascript"},
             Case{"site.css", "body{}", "text/css"},
             Case{"data.json", "{}", "application/json"},
             Case{"pic.png", "\x89PNG\r\n\x1A\n", "image/png"},
             Case{"pic.PNG", "not really", "image/png"},
             Case{"pic.jpg", "\x89PNG\r\n\x1A\n", "image/png"},  // the bytes are believed
             Case{"module.wasm", std::string_view("\0asm\1\0\0\0", 8), "application/wasm"},
             Case{"blob", std::string_view("\0\1\2", 3), "application/octet-stream"},
             Case{"font", std::string_view("wOFF\0\1\0\0", 8), "font/woff"},
             Case{"font.woff2", std::string_view("wOF2\0\1\0\0", 8), "font/woff2"},
             Case{"readme", "hello", "text/plain"},
             Case{"readme.unknown", "hello", "text/plain"},
         }) {
        EXPECT_EQ(choose_content_type(c.path, bytes_of(c.bytes)), c.type) << c.path << " / " << c.bytes;
    }
}

}  // namespace
}  // namespace orv::shell
