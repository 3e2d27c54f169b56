// Semantic versions (SemVer 2.0.0): major.minor.patch, an optional "-" pre-release
// part and an optional "+" build-metadata part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orv::manifest {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;     // dot-separated identifiers, in order
    std::vector<std::string> build_metadata;  // dot-separated identifiers, in order

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses by the full SemVer 2.0.0 grammar: numeric parts without leading zeros
// that fit 64 bits; pre-release identifiers non-empty, of ASCII letters, digits
// and "-", and without leading zeros when all digits; build-metadata identifiers
// non-empty, of the same characters. Fails with "invalid application version".
Result<SemanticVersion> parse_version(std::string_view text);

}  // namespace orv::manifest
