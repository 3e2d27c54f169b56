// Where the main web view's downloads are saved.
#pragma once

#include <cstddef>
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

// Both engines first write a download under its name plus an 11-unit
// temporary suffix (".wkdownload", ".crdownload") that they drop at the end;
// a name leaves room for it.
inline constexpr std::size_t kEngineTemporarySuffix = 11;

// The longest name a download is saved under in a folder that leaves the
// whole name free (file-name units: bytes on Linux, UTF-16 units on Windows).
inline constexpr std::size_t kLongestDownloadName = 255 - kEngineTemporarySuffix;

// A name shorter than this cannot hold a cut name with its counter and
// extension; a folder whose path leaves less room than that is refused.
inline constexpr std::size_t kShortestDownloadRoom = 16;

// A name that can stand alone as a file on every platform we ship: not empty,
// not "." or "..", free of separators, colons, the characters Windows forbids
// and control characters, not a Windows device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension) and not ending in a dot or a
// space (Windows silently strips those, which would change the name).
bool is_plain_file_name(std::string_view name);

// The shell's download events: the rule reads them and may replace a requested
// download's destination.
using shell::DownloadFinished;
using shell::DownloadRequested;

// The file name for a download, before it is fitted and made unique: the name
// the engine proposes when that is a plain name (as the engine gives it, escapes
// decoded, whatever the URL looks like; but a name it made up from a data: or
// blob: URL is no proposal), else the URL path's last segment (verbatim, percent
// escapes kept) when that is one, else "orvan-download".
std::string choose_download_name(const DownloadRequested& event);

// How a download ended, for the window to tell the user: saved under `path`,
// or not saved, with the reason.
struct DownloadOutcome {
    bool saved = false;
    std::string name;    // the file's name, as the user knows the download by
    std::string path;    // where it was saved; empty when it was not
    std::string reason;  // why it was not saved
    // Where it was saved when that is not the Downloads folder (there was none
    // at the time): that folder's name.
    std::optional<std::string> elsewhere;
};

// The download rule of the main web view. Files go straight into the Downloads
// folder while it exists; otherwise into the engine's own folder, which is made
// when it is missing. An existing file is never replaced, and names are cut to
// what the file system takes. A download that cannot be saved is told on
// standard error, in one line.
class DownloadRule {
public:
    // Answers whether a full path exists on disk.
    using ExistsProbe = std::function<bool(const std::string& path)>;
    // Receives one line of text, without its line break.
    using Report = std::function<void(std::string_view line)>;
    // Hears each download that ended or could not start.
    using Notify = std::function<void(const DownloadOutcome& outcome)>;

    explicit DownloadRule(std::optional<std::string> downloads_folder, ExistsProbe exists = {}, Report report = {},
                          Notify notify = {});

    // Sets the destination; true lets the download go on. False when there is
    // no folder to save into or no free name, so that nothing is overwritten.
    bool operator()(DownloadRequested& event);
    // Releases the name this run had reserved; reports a failure.
    bool operator()(const DownloadFinished& event);

private:
    // Reports the download of `url`, to be saved as `name`, as failed, for
    // the reason given; false.
    bool fail(const url::Url& url, std::string_view name, std::string_view why) const;

    std::optional<std::string> folder_;
    ExistsProbe exists_;
    Report report_;
    Notify notify_;
    // Destinations handed out to downloads of this run that have not finished:
    // two downloads of the same name at once must not share a file.
    std::set<std::string> in_flight_;
};

}  // namespace orv::lib
