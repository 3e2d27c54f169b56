// Where the program's own files are. In a build tree everything sits beside the
// executable. An installed program keeps its body and web process extension in
// its library folder (lib/<multiarch>/orvanel beside bin/), whose place relative
// to the executable's folder is fixed when the program is built, so that an
// installation moved to another prefix or unpacked into a staging folder still
// finds them.
//
// The launcher works this out before the body is loaded, and with its own copy
// of the C++ runtime: the paths are put together as text ('/'-separated, as
// POSIX has them), without std::filesystem, which would link the runtime's
// streams and locales into every launch.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// `path` with "." and empty segments left out and each ".." taking away the
// segment before it (at the root, nothing): "/usr/bin/../lib/x/" gives
// "/usr/lib/x". A relative path keeps the ".." it cannot take away.
inline std::string lexically_normal_path(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == ".." && !segments.empty() && segments.back() != "..") {
            segments.pop_back();
        } else if (segment != ".." || !absolute) {
            segments.push_back(segment);
        }
    }
    std::string out = absolute ? "/" : "";
    for (const std::string_view segment : segments) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += segment;
    }
    return out.empty() ? "." : out;
}

// `name` inside `folder`; `name` itself when it is absolute.
inline std::string path_in(std::string_view folder, std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// The folder to load the program's body (`body_file`) from: the executable's
// own folder when the file is there, else `library_folder` taken relative to
// it. A build tree therefore always runs its own body, even on a machine where
// the program is also installed. Empty when `executable_folder` is.
inline std::string program_library_folder(std::string_view executable_folder, std::string_view library_folder,
                                          std::string_view body_file,
                                          const std::function<bool(const std::string&)>& exists) {
    if (executable_folder.empty()) return {};
    if (library_folder.empty() || exists(path_in(executable_folder, body_file))) {
        return std::string(executable_folder);
    }
    return lexically_normal_path(path_in(executable_folder, library_folder));
}

}  // namespace orv
