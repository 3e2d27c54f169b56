// Choosing a file name that is not taken yet, the way browsers do it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// `name`, or "name (1).ext", "name (2).ext", ... : the first candidate for which
// `taken` answers false. The counter goes before the extension; a leading dot
// starts a hidden name, not an extension. Empty when every candidate up to a
// large bound is taken.
template <class Taken>
std::string first_free_name(std::string_view name, const Taken& taken) {
    constexpr std::size_t kMaxSuffix = 9999;
    if (!taken(name)) return std::string(name);
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
    for (std::size_t n = 1; n <= kMaxSuffix; ++n) {
        std::string candidate;
        candidate.reserve(name.size() + 8);
        candidate.append(stem).append(" (").append(std::to_string(n)).append(")").append(extension);
        if (!taken(std::string_view(candidate))) return candidate;
    }
    return {};
}

}  // namespace orv
