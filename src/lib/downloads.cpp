#include "lib/downloads.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/free_name.hpp"
#include "base/paths.hpp"

namespace orv::lib {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ascii_upper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// Windows opens a device for these names whatever follows the first dot, and it
// ignores spaces before that dot.
bool is_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (equals_ascii_upper(stem, device)) return true;
    }
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        const std::string_view prefix = stem.substr(0, 3);
        return equals_ascii_upper(prefix, "COM") || equals_ascii_upper(prefix, "LPT");
    }
    return false;
}

bool is_forbidden_char(unsigned char c) {
    constexpr std::string_view kForbidden = "/\\:<>\"|?*";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The last component of a proposed destination, or nothing when the path ends
// in a separator, a drive ("C:") or a dot segment. Both separators count: the
// proposal may come from either platform's engine.
std::optional<std::string_view> last_component(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view tail = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (tail.size() == 2 && tail[1] == ':' && std::isalpha(static_cast<unsigned char>(tail[0]))) {
        return std::nullopt;
    }
    if (tail.empty() || tail == "." || tail == "..") return std::nullopt;
    return tail;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (is_forbidden_char(c)) return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    return !is_device_name(name);
}

std::string choose_download_name(const url::Url& url, std::string_view proposed_destination) {
    if (auto proposed = last_component(proposed_destination); proposed && is_plain_file_name(*proposed)) {
        return std::string(*proposed);
    }
    const std::string_view path = url.pathname();
    if (!url.has_opaque_path() && path.starts_with('/')) {
        const std::string_view segment = path.substr(path.rfind('/') + 1);
        if (is_plain_file_name(segment)) return std::string(segment);
    }
    return std::string(kDefaultDownloadName);
}

DownloadRule::DownloadRule(std::optional<std::string> downloads_folder, ExistsProbe exists)
    : folder_(std::move(downloads_folder)), exists_(std::move(exists)) {
    if (!exists_) {
        exists_ = [](const std::string& path) {
            // A dangling link counts as taken, and so does a path whose status
            // cannot be read: never risk writing over something we could not see.
            std::error_code ec;
            const auto status = std::filesystem::symlink_status(path_from_utf8(path), ec);
            // (A missing file reports not_found together with an error code.)
            return status.type() != std::filesystem::file_type::not_found;
        };
    }
}

bool DownloadRule::operator()(DownloadRequested& event) {
    if (!folder_) return true;  // the engine's own destination stays

    const std::filesystem::path folder = path_from_utf8(*folder_);
    auto full_path = [&](std::string_view name) { return path_to_utf8(folder / path_from_utf8(name)); };
    const std::string name = orv::first_free_name(choose_download_name(event.url, event.destination),
                                             [&](std::string_view candidate) {
                                                 const std::string path = full_path(candidate);
                                                 return in_flight_.contains(path) || exists_(path);
                                             });
    if (name.empty()) return false;

    event.destination = full_path(name);
    in_flight_.insert(event.destination);
    return true;
}

bool DownloadRule::operator()(const DownloadFinished& event) {
    // From here on the file itself (or its absence after a failure) speaks for
    // the name.
    if (event.path) in_flight_.erase(*event.path);
    return true;
}

}  // namespace orv::lib
