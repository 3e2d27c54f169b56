#include "lib/downloads.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/free_name.hpp"
#include "base/longest_path.hpp"
#include "base/paths.hpp"
#include "shell/diagnostics.hpp"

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

// The folder of a proposed destination; empty when the proposal names none. A
// root ("/", "C:\") keeps its separator.
std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return {};
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return path.substr(0, root ? slash + 1 : slash);
}

// The last component of a full path, as it is.
std::string name_of_path(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The engine's proposed name, when it is a plain name.
std::optional<std::string_view> proposed_name(std::string_view destination) {
    auto name = last_component(destination);
    if (name && is_plain_file_name(*name)) return name;
    return std::nullopt;
}

// The URL path's last segment, verbatim, or "orvan-download".
std::string name_from_url(const url::Url& url) {
    const std::string_view path = url.pathname();
    if (!url.has_opaque_path() && path.starts_with('/')) {
        const std::string_view segment = path.substr(path.rfind('/') + 1);
        if (is_plain_file_name(segment)) return std::string(segment);
    }
    return std::string(kDefaultDownloadName);
}

// Makes `folder` and its parents where they are missing; true when it is a
// folder in the end.
bool ensure_folder(const std::filesystem::path& folder, std::error_code& error) {
    std::filesystem::create_directories(folder, error);
    std::error_code ignored;
    if (std::filesystem::is_directory(folder, ignored)) return true;
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
}

// A text fit for one line: control characters become spaces.
std::string one_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return line;
}

// A URL as a message shows it: a data: URL carries its whole content. (A
// serialized URL is ASCII, so any cut is on a whole character.)
std::string shown(const url::Url& url) {
    constexpr std::size_t kLongest = 200;
    const std::string& href = url.href();
    return href.size() <= kLongest ? href : href.substr(0, kLongest) + "...";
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

std::string choose_download_name(const DownloadRequested& event) {
    const std::string_view scheme = event.url.scheme();
    const bool counts = !event.name_made_up || (scheme != "data" && scheme != "blob");
    if (auto proposed = proposed_name(event.destination); proposed && counts) return std::string(*proposed);
    return name_from_url(event.url);
}

DownloadRule::DownloadRule(std::optional<std::string> downloads_folder, ExistsProbe exists, Report report,
                           Notify notify)
    : folder_(std::move(downloads_folder)),
      exists_(std::move(exists)),
      report_(std::move(report)),
      notify_(std::move(notify)) {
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
    if (!report_) {
        // Called on the UI thread: a reader that stops reading standard error
        // must not stall the window.
        report_ = [](std::string_view line) { shell::write_diagnostic_line(std::string(line)); };
    }
}

bool DownloadRule::fail(const url::Url& url, std::string_view name, std::string_view why) const {
    report_("download of " + shown(url) + " failed: " + one_line(why));
    if (notify_) notify_({false, std::string(name), {}, one_line(why), std::nullopt});
    return false;
}

bool DownloadRule::operator()(DownloadRequested& event) {
    std::filesystem::path folder;
    std::string name;
    std::error_code unreadable;  // a folder whose status cannot be read is not there
    if (folder_ && std::filesystem::is_directory(path_from_utf8(*folder_), unreadable)) {
        folder = path_from_utf8(*folder_);
        name = choose_download_name(event);
    } else {
        // No Downloads folder, or it is gone: the engine's own destination,
        // under the engine's own name, in a folder that exists.
        const std::string_view engine_folder = folder_of(event.destination);
        const auto proposed = proposed_name(event.destination);
        name = proposed ? std::string(*proposed) : name_from_url(event.url);
        if (engine_folder.empty()) return fail(event.url, name, "there is no folder to save it in");
        folder = path_from_utf8(engine_folder);
        std::error_code error;
        if (!ensure_folder(folder, error)) {
            return fail(event.url, name, "cannot make the folder " + path_to_utf8(folder) + ": " + error.message());
        }
    }

    // The whole path counts as well as the name: Windows takes no path
    // longer than MAX_PATH, which a deep Downloads folder reaches quickly.
    const std::size_t room = room_for_file_name(path_to_utf8(folder), kEngineTemporarySuffix);
    if (room < kShortestDownloadRoom) {
        return fail(event.url, name, "the folder's path leaves no room for a file name: " + path_to_utf8(folder));
    }

    auto full_path = [&](std::string_view candidate) { return path_to_utf8(folder / path_from_utf8(candidate)); };
    const std::string free = orv::first_free_name(
        name,
        [&](std::string_view candidate) {
            // A cut can leave a name Windows would change; it is not used.
            if (!is_plain_file_name(candidate)) return true;
            const std::string path = full_path(candidate);
            return in_flight_.contains(path) || exists_(path);
        },
        std::min(room, kLongestDownloadName));
    if (free.empty()) return fail(event.url, name, "every name for " + name + " is taken in " + path_to_utf8(folder));

    event.destination = full_path(free);
    in_flight_.insert(event.destination);
    return true;
}

bool DownloadRule::operator()(const DownloadFinished& event) {
    // From here on the file itself (or its absence after a failure) speaks for
    // the name.
    if (event.path) in_flight_.erase(*event.path);
    const std::string name = event.path && !event.path->empty() ? name_of_path(*event.path) : name_from_url(event.url);
    if (!event.success) {
        fail(event.url, name, event.error.empty() ? "it did not complete" : event.error);
    } else if (notify_ && event.path) {
        DownloadOutcome saved{true, name, *event.path, {}, std::nullopt};
        const std::filesystem::path in = path_from_utf8(*event.path).parent_path();
        std::error_code ignored;
        if (!folder_ || !std::filesystem::equivalent(in, path_from_utf8(*folder_), ignored)) {
            saved.elsewhere = path_to_utf8(in.filename());
        }
        notify_(saved);
    }
    return true;
}

}  // namespace orv::lib
