/*
 * Decides whether a suggested download name merely repeats what the engine would derive from the
 * URL. Both checks let a name from the response settle the matter first, then rebuild the derived
 * name and compare it whole. The WebView2 check reads the raw header for this and treats data: and
 * blob: URLs by rules of their own.
 */
#include "shell/download_suggestion.hpp"

#include <cstring>

#include "url/percent_encoding.hpp"

namespace orv::shell {

std::string name_made_up_from_url(const url::Url& url) {
    if (url.scheme() == "blob") return {};
    std::string_view path = url.pathname();
    // One trailing slash goes: "/a/b/" gives "b", while "/a/b//" leaves an empty segment and so no
    // name.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string name;
    (void)url::detail::append_percent_decoded(name, path.substr(path.rfind('/') + 1));
    // "a%2Fb.txt" has decoded to "a/b.txt" and is cut to "b.txt". Without a slash, npos + 1 wraps
    // to 0 and nothing is erased.
    name.erase(0, name.rfind('/') + 1);
    for (char& c : name) {
        // The cast keeps UTF-8 bytes above 0x7F, negative where char is signed, from counting as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr("\\:*?\"<>|", c) != nullptr) c = '_';
    }
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(". ") - first + 1);
}

bool is_made_up_name(std::string_view suggested, std::string_view server_name, const url::Url& url) {
    if (suggested.empty()) return true;
    if (!server_name.empty()) return false;
    return suggested == name_made_up_from_url(url);
}

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name without its last extension ("report" for "report.csv"); a name
// that starts with its only dot keeps it.
std::string_view stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool content_disposition_names_file(std::string_view header) {
    std::string text(header);
    // Header parameter names are case-insensitive, so the search runs on a lowered copy.
    for (char& c : text) c = lower(c);
    constexpr std::string_view kName = "filename";
    for (std::size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, at + 1)) {
        // A parameter name starts the value or follows a ";" (spaces aside).
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
        // Passes over a match inside a longer word, such as "xfilename=", and searches on from the
        // next byte.
        if (before != 0 && text[before - 1] != ';') continue;
        std::size_t after = at + kName.size();
        if (after < text.size() && text[after] == '*') ++after;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        if (after < text.size() && text[after] == '=') return true;
    }
    return false;
}

bool is_made_up_name_webview2(std::string_view suggested, std::string_view content_disposition, const url::Url& url) {
    if (suggested.empty()) return true;
    if (content_disposition_names_file(content_disposition)) return false;
    const std::string_view scheme = url.scheme();
    if (scheme == "data") return stem(suggested) == "download";
    if (scheme == "blob") {
        const std::string_view path = url.pathname();
        const std::string_view id = path.substr(path.rfind('/') + 1);
        return !id.empty() && stem(suggested) == id;
    }
    return suggested == name_made_up_from_url(url);
}

}  // namespace orv::shell
