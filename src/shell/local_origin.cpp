/*
 * Answers a local request from the asset store in three steps: the URL is cut down to a decoded
 * asset path, the path is expanded into a short list of store keys, and the first key the store
 * can read supplies the body. The content type then comes from the requested path and the bytes
 * together. The functions keep no state between calls, so a response depends on the store, URL and
 * origin passed in.
 */
#include "shell/local_origin.hpp"

#include <algorithm>

#include "shell/mime_sniff.hpp"
#include "url/url.hpp"
#include "url/percent_encoding.hpp"

namespace orv::shell {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
    return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The part of `url` after "scheme://authority", or all of it when it does not
// start with a scheme followed by "//".
std::string_view path_after_origin(std::string_view url) {
    std::size_t i = 0;
    if (url.empty() || !is_ascii_alpha(url[0])) return url;
    while (i < url.size() && is_scheme_char(url[i])) ++i;
    // `i` is at most the size, so substr cannot throw; a shorter tail compares unequal, and
    // "mailto:x" comes back whole.
    if (url.substr(i, 3) != "://") return url;
    const std::size_t authority_start = i + 3;
    const std::size_t path_start = url.find('/', authority_start);
    return path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
}

// Percent-decoding as URLs define it: "%" and two hex digits is one byte; any
// other "%" stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    (void)url::detail::append_percent_decoded(out, text);
    return out;
}

std::string join_as_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash `end` is the size, and `start` then passes it and ends the loop.
        // Empty segments are skipped: "a//b/" gives "/a/b".
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            key += '/';
            key.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::string local_asset_path(std::string_view request_url) {
    std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view path = path_after_origin(url);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Repair follows decoding because an escape such as "%FF" becomes an invalid byte only once
    // decoded.
    std::string decoded = repair_utf8(percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::vector<std::string> asset_key_candidates(std::string_view path) {
    const std::string base(path);
    // For "docs" this is "/docs", "/docs.html", "/docs/index.html", "/index.html".
    return {join_as_key(base), join_as_key(base + ".html"), join_as_key(base + "/index.html"),
            join_as_key("index.html")};
}

std::string choose_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
    const std::string_view by_extension = type_for_extension(path);
    if (by_extension == "image/svg+xml") return std::string(by_extension);

    const std::string_view sniffed = sniff_unknown_type(bytes);
    const bool fallback = sniffed == "text/plain" || sniffed == "application/octet-stream";
    if (!fallback) return std::string(sniffed);
    if (!by_extension.empty()) return std::string(by_extension);
    // Bytes that sniffed as text skip the font test and stay "text/plain".
    if (sniffed == "application/octet-stream") {
        if (const auto font = sniff_font_type(bytes); !font.empty()) return std::string(font);
    }
    return std::string(sniffed);
}

std::string start_origin_of(std::string_view start_address) {
    const auto parsed = url::parse(start_address);
    return parsed ? parsed->origin().serialize() : std::string("null");
}

LocalResponse serve_local_request(const AssetStore& assets, std::string_view request_url,
                                  std::string_view start_origin) {
    const std::string path = local_asset_path(request_url);
    LocalResponse response;
    response.headers.push_back({"Access-Control-Allow-Origin", std::string(start_origin)});

    for (const std::string& key : asset_key_candidates(path)) {
        if (auto bytes = assets.get(key)) {
            response.status = 200;
            // Typed by the requested path, not by the key that matched, and before the move below
            // takes the bytes away.
            response.headers.push_back({"Content-Type", choose_content_type(path, *bytes)});
            response.body = std::move(*bytes);
            return response;
        }
    }

    // Only a store without a readable "/index.html" gets here.
    response.status = 500;
    response.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    response.body = text_bytes("asset not found: " + path);
    return response;
}

}  // namespace orv::shell
