// Choosing a file name that is not taken yet, the way browsers do it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

// How long a UTF-8 name is for the file system: its bytes where paths are
// bytes (POSIX), its UTF-16 code units where they are wide (Windows).
inline std::size_t file_name_units(std::string_view utf8) {
    if constexpr (sizeof(std::filesystem::path::value_type) == 1) {
        return utf8.size();
    } else {
        std::size_t units = 0;
        for (unsigned char c : utf8) {
            if ((c & 0xC0) != 0x80) ++units;  // a character starts here
            if (c >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
        }
        return units;
    }
}

// The longest start of `utf8` that ends on a whole character and is at most
// `limit` file-name units long.
inline std::string_view fit_file_name(std::string_view utf8, std::size_t limit) {
    std::size_t units = 0;
    std::size_t end = 0;
    while (end < utf8.size()) {
        std::size_t next = end + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
        units += file_name_units(utf8.substr(end, next - end));
        if (units > limit) break;
        end = next;
    }
    return utf8.substr(0, end);
}

// `name`, or "name (1).ext", "name (2).ext", ... : the first candidate for which
// `taken` answers false. The counter goes before the extension; a leading dot
// starts a hidden name, not an extension. Every candidate is at most `limit`
// file-name units long: the part before the extension is cut, on a whole
// character, to make room for the counter, and so is the whole name when the
// extension leaves no room. Empty when every candidate up to a large bound is
// taken.
template <class Taken>
std::string first_free_name(std::string_view name, const Taken& taken, std::size_t limit) {
    constexpr std::size_t kMaxSuffix = 9999;
    constexpr std::size_t kLongestCounter = 7;  // " (9999)"
    constexpr std::size_t kLongestCharacter = 4;
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0 &&
                               file_name_units(name.substr(dot)) + kLongestCounter + kLongestCharacter <= limit;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
    const std::size_t room = limit > file_name_units(extension) ? limit - file_name_units(extension) : 0;
    for (std::size_t n = 0; n <= kMaxSuffix; ++n) {
        const std::string counter = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
        const std::size_t stem_room = room > counter.size() ? room - counter.size() : 0;
        std::string candidate(fit_file_name(stem, stem_room));
        candidate.append(counter).append(extension);
        if (!candidate.empty() && !taken(std::string_view(candidate))) return candidate;
    }
    return {};
}

}  // namespace orv
