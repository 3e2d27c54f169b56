/*
 * Judges by its name alone whether an icon file suits a display: the name must read as width x
 * height, with an optional @ and scale factor, and end in .png.
 */
#include "shell/icon_files.hpp"

#include <algorithm>
#include <charconv>

namespace orv::shell {

namespace {

// A positive decimal number taking all of `text`; 0 when it is not one.
int whole_number(std::string_view text) {
    // Five digits at most, so the value cannot overflow an int; the first-character test refuses
    // signs and leading zeros, as in "048".
    if (text.empty() || text.size() > 5 || text.front() < '1' || text.front() > '9') return 0;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

bool wanted_icon_file(std::string_view name, int display_scale) {
    constexpr std::string_view kSuffix = ".png";
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return false;
    std::string_view stem = name.substr(0, name.size() - kSuffix.size());
    int scale = 1;
    if (const auto at = stem.find('@'); at != std::string_view::npos) {
        const std::string_view factor = stem.substr(at + 1);
        if (!factor.ends_with('x')) return false;
        scale = whole_number(factor.substr(0, factor.size() - 1));
        if (scale == 0) return false;
        stem = stem.substr(0, at);
    }
    const auto x = stem.find('x');
    if (x == std::string_view::npos || whole_number(stem.substr(0, x)) == 0 ||
        whole_number(stem.substr(x + 1)) == 0) {
        return false;
    }
    return scale <= std::max(1, display_scale);
}

}  // namespace orv::shell
