// The local origin: the shell's own origin on which web views load the pages
// compiled into the program. Every request is answered from the asset store,
// and every request that can be answered at all gets the start page at worst.
#pragma once

#include "base/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_store.hpp"

namespace orv::shell {

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

struct LocalResponse {
    int status = 0;
    std::vector<Header> headers;  // in the order they are sent
    std::vector<std::uint8_t> body;
};

// Answers one request on the local origin.
//
// `request_url` is the URL as the web view requested it ("orvan://localhost/x"
// on Linux, "https://orvan.localhost/x" on Windows); `start_origin` is the
// serialized origin of the requesting web view's start address ("null" for a
// data: start address) and goes out as "Access-Control-Allow-Origin".
//
// Headers, in order: "Access-Control-Allow-Origin", "Content-Type".
// 200: the asset, typed as described at choose_content_type(). 500: no asset
// could be read, a plain-text body "asset not found: " + the asset path, typed
// "text/plain; charset=utf-8" since the path may hold any character. Nothing
// else is added: no content security policy is configured, so none is sent.
LocalResponse serve_local_request(const AssetStore& assets, std::string_view request_url,
                                  std::string_view start_origin);

// The asset path a request URL names: the path after scheme://authority, up to
// the first "?" or "#", with one trailing "/" removed, percent-decoded (bytes
// that are not UTF-8 become U+FFFD), and then "index.html" when empty or else
// without its one leading "/". A text without "scheme://" is taken as a path.
std::string local_asset_path(std::string_view request_url);

// The asset keys tried for a path, in order: the path, path + ".html",
// path + "/index.html", and "index.html"; each as "/" + its non-empty segments
// joined with "/".
std::vector<std::string> asset_key_candidates(std::string_view path);

// The "Content-Type" for an asset path and its bytes:
//  1. a path ending in ".svg" is "image/svg+xml" without looking at the bytes
//     (SVG has no signature, and as XML it would sniff as plain text);
//  2. a definite sniffed type (anything but the fallbacks "text/plain" and
//     "application/octet-stream") wins, so the start page is "text/html"
//     whatever it is requested as;
//  3. otherwise the path's extension decides when it is in the table;
//  4. otherwise binary bytes may still be a web font; failing that, the
//     sniffing fallback stands.
std::string choose_content_type(std::string_view path, std::span<const std::uint8_t> bytes);

// The serialized origin of a web view's start address, as serve_local_request
// takes it: "scheme://host[:port]", or "null" for an address without one (a
// data: address) or one that does not parse.
std::string start_origin_of(std::string_view start_address);


}  // namespace orv::shell
