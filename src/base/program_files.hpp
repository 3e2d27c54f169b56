// Where the program's own files are. In a build tree everything sits beside the
// executable. An installed program keeps its body and web process extension in
// its library folder (lib/<multiarch>/orvanel beside bin/), whose place relative
// to the executable's folder is fixed when the program is built, so that an
// installation moved to another prefix or unpacked into a staging folder still
// finds them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/paths.hpp"

namespace orv {

// The folder to load the program's body (`body_file`) from: the executable's
// own folder when the file is there, else `library_folder` taken relative to
// it. A build tree therefore always runs its own body, even on a machine where
// the program is also installed. Empty when `executable_folder` is.
inline std::string program_library_folder(std::string_view executable_folder, std::string_view library_folder,
                                          std::string_view body_file,
                                          const std::function<bool(const std::string&)>& exists) {
    if (executable_folder.empty()) return {};
    const std::filesystem::path here = path_from_utf8(executable_folder);
    if (library_folder.empty() || exists(path_to_utf8(here / path_from_utf8(body_file)))) {
        return std::string(executable_folder);
    }
    std::string folder = path_to_utf8((here / path_from_utf8(library_folder)).lexically_normal());
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace orv
