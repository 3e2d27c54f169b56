// Where the main web view's downloads are saved.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/window.hpp"
#include "url/url.hpp"

namespace orv::lib {

// Used when neither the engine's proposal nor the URL yields a file name.
inline constexpr std::string_view kDefaultDownloadName = "orvan-download";

// A name that can stand alone as a file on every platform we ship: not empty,
// not "." or "..", free of separators, colons, the characters Windows forbids
// and control characters, not a Windows device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension) and not ending in a dot or a
// space (Windows silently strips those, which would change the name).
bool is_plain_file_name(std::string_view name);

// The file name for a download: the last component of the engine's proposed
// destination when that is a plain name, else the URL path's last segment
// (verbatim, percent escapes kept) when that is one, else "orvan-download".
std::string choose_download_name(const url::Url& url, std::string_view proposed_destination);

// The shell's download events: the rule reads them and may replace a requested
// download's destination.
using shell::DownloadFinished;
using shell::DownloadRequested;

// The download rule of the main web view. Files go straight into the Downloads
// folder when it is known; an existing file is never replaced.
class DownloadRule {
public:
    // Answers whether a full path exists on disk.
    using ExistsProbe = std::function<bool(const std::string& path)>;

    explicit DownloadRule(std::optional<std::string> downloads_folder, ExistsProbe exists = {});

    // Sets the destination; true lets the download go on. False only when no
    // free name could be found, so that nothing is overwritten.
    bool operator()(DownloadRequested& event);
    // Nothing to decide at the end; releases the name this run had reserved.
    bool operator()(const DownloadFinished& event);

private:
    std::optional<std::string> folder_;
    ExistsProbe exists_;
    // Destinations handed out to downloads of this run that have not finished:
    // two downloads of the same name at once must not share a file.
    std::set<std::string> in_flight_;
};

}  // namespace orv::lib
