#include "shell/mime_sniff.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace orv::shell {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

// One signature: `pattern` compared under `mask` (empty mask: every bit counts).
// With `skip_space`, leading white space bytes are ignored first.
struct Signature {
    std::string_view pattern;
    std::string_view mask;
    std::string_view type;
    bool skip_space = false;
};

bool is_space(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }
bool is_tag_terminator(std::uint8_t b) { return b == 0x20 || b == 0x3E; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The pattern matching algorithm. Returns the offset just past the match, so
// that the HTML rows can look at the byte that follows.
std::optional<std::size_t> match(Bytes in, std::string_view pattern, std::string_view mask, bool skip_space) {
    if (in.size() < pattern.size()) return std::nullopt;
    std::size_t s = 0;
    if (skip_space) {
        while (s < in.size() && is_space(in[s])) ++s;
    }
    // After skipping white space the rest may be shorter than the pattern.
    if (in.size() - s < pattern.size()) return std::nullopt;
    for (std::size_t p = 0; p < pattern.size(); ++p, ++s) {
        const auto m = mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(mask[p]);
        if ((in[s] & m) != static_cast<std::uint8_t>(pattern[p])) return std::nullopt;
    }
    return s;
}

bool matches(Bytes in, const Signature& sig) { return match(in, sig.pattern, sig.mask, sig.skip_space).has_value(); }

template <std::size_t N>
std::string_view first_match(Bytes in, const std::array<Signature, N>& table) {
    for (const auto& sig : table) {
        if (matches(in, sig)) return sig.type;
    }
    return {};
}

// --- Scriptable types: HTML, XML, PDF ------------------------------------------

// Each HTML row: optional leading white space, the text with letters compared
// without case, then a tag-terminating byte (space or ">").
constexpr std::array kHtmlOpenings = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv, "<DIV"sv, "<FONT"sv, "<TABLE"sv,
    "<A"sv,             "<STYLE"sv, "<TITLE"sv, "<B"sv,     "<BODY"sv,   "<BR"sv, "<P"sv,  "<!--"sv,
};

bool matches_html_opening(Bytes in, std::string_view opening) {
    // Letters are masked with 0xDF, which folds lower case onto upper case.
    std::array<char, 16> mask{};
    for (std::size_t i = 0; i < opening.size(); ++i) {
        mask[i] = is_ascii_letter(opening[i]) ? '\xDF' : '\xFF';
    }
    const auto end = match(in, opening, std::string_view(mask.data(), opening.size()), true);
    return end && *end < in.size() && is_tag_terminator(in[*end]);
}

bool is_html(Bytes in) {
    return std::any_of(kHtmlOpenings.begin(), kHtmlOpenings.end(),
                       [in](std::string_view opening) { return matches_html_opening(in, opening); });
}

constexpr std::array kScriptableRows = {
    Signature{"<?xml"sv, {}, "text/xml"sv, true},
    Signature{"%PDF-"sv, {}, "application/pdf"sv},
};

// --- Types that are never scripts: PostScript and byte-order marks ------------

constexpr std::array kPlainRows = {
    Signature{"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    Signature{"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16BE
    Signature{"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16LE
    Signature{"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain"sv},  // UTF-8
};

// --- Images --------------------------------------------------------------------

constexpr std::array kImageRows = {
    Signature{"\x00\x00\x01\x00"sv, {}, "image/x-icon"sv},
    Signature{"\x00\x00\x02\x00"sv, {}, "image/x-icon"sv},  // cursor
    Signature{"BM"sv, {}, "image/bmp"sv},
    Signature{"GIF87a"sv, {}, "image/gif"sv},
    Signature{"GIF89a"sv, {}, "image/gif"sv},
    Signature{"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
              "image/webp"sv},
    Signature{"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"sv},
    Signature{"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
};

// --- Audio and video -------------------------------------------------------------

constexpr std::array kAudioVideoRows = {
    Signature{"FORM\x00\x00\x00\x00" "AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"sv},
    Signature{"ID3"sv, {}, "audio/mpeg"sv},
    Signature{"OggS\x00"sv, {}, "application/ogg"sv},
    Signature{"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"sv},
    Signature{"RIFF\x00\x00\x00\x00" "AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"sv},
    Signature{"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"sv},
};

bool bytes_equal(Bytes in, std::size_t at, std::string_view text) {
    if (at > in.size() || in.size() - at < text.size()) return false;
    return std::equal(text.begin(), text.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// An MP4 file starts with an "ftyp" box whose major brand or one of whose
// compatible brands begins with "mp4".
bool is_mp4(Bytes in) {
    if (in.size() < 12) return false;
    const std::size_t box_size = (std::size_t{in[0]} << 24) | (std::size_t{in[1]} << 16) |
                                 (std::size_t{in[2]} << 8) | std::size_t{in[3]};
    if (in.size() < box_size || box_size % 4 != 0) return false;
    if (!bytes_equal(in, 4, "ftyp")) return false;
    if (bytes_equal(in, 8, "mp4")) return true;
    // Compatible brands start after the major brand and the minor version.
    for (std::size_t at = 16; at < box_size; at += 4) {
        if (bytes_equal(in, at, "mp4")) return true;
    }
    return false;
}

// The length in bytes of the EBML variable-size integer at `at`: one more than
// the number of zero bits before the first set bit, at most 8.
std::size_t ebml_vint_length(Bytes in, std::size_t at) {
    std::uint8_t mask = 0x80;
    std::size_t length = 1;
    while (length < 8 && length < in.size() && (in[at] & mask) == 0) {
        mask = static_cast<std::uint8_t>(mask >> 1);
        ++length;
    }
    return length;
}

// `text` at `at`, after any number of zero bytes, before `end`.
bool has_padded(Bytes in, std::size_t at, std::size_t end, std::string_view text) {
    while (at < end && in[at] == 0x00) ++at;
    return at + text.size() <= end && bytes_equal(in, at, text);
}

// A WebM file is an EBML document whose DocType element (ID 0x4282), within
// the first 38 bytes, reads "webm".
bool is_webm(Bytes in) {
    if (!bytes_equal(in, 0, "\x1A\x45\xDF\xA3")) return false;
    for (std::size_t at = 4; at < in.size() && at < 38; ++at) {
        if (at + 1 >= in.size() || in[at] != 0x42 || in[at + 1] != 0x82) continue;
        at += 2;
        if (at >= in.size()) return false;
        at += ebml_vint_length(in, at);
        if (in.size() < 4 || at >= in.size() - 4) return false;
        if (has_padded(in, at, in.size(), "webm")) return true;
        // Not this element: scanning goes on after its size field.
    }
    return false;
}

// An MP3 stream without an ID3 tag: two MPEG audio frame headers, the second
// where the first frame's size says the next frame starts. Frame sizes follow
// layer III (the layer of MP3 files); layer I and II streams may go unmatched
// and are then typed by their extension.
constexpr unsigned kMpeg1 = 3, kMpegReserved = 1;  // version field; 2 is MPEG-2, 0 is MPEG-2.5

bool is_mp3_header(Bytes in, std::size_t at) {
    if (at > in.size() || in.size() - at < 4) return false;
    // Frame sync: eleven set bits.
    if (in[at] != 0xFF || (in[at + 1] & 0xE0) != 0xE0) return false;
    if (((in[at + 1] & 0x18u) >> 3) == kMpegReserved) return false;
    const unsigned layer = (in[at + 1] & 0x06u) >> 1;
    if (layer == 0) return false;
    const unsigned bit_rate = (in[at + 2] & 0xF0u) >> 4;
    if (bit_rate == 15) return false;
    const unsigned sample_rate = (in[at + 2] & 0x0Cu) >> 2;
    return sample_rate != 3;
}

// The size of the frame whose (valid) header is at `at`; 0 for the free bit rate.
std::size_t mp3_frame_size(Bytes in, std::size_t at) {
    static constexpr std::array<std::uint32_t, 15> kMpeg1Rates = {
        0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000};
    static constexpr std::array<std::uint32_t, 15> kMpeg2Rates = {
        0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000};
    static constexpr std::array<std::uint32_t, 3> kMpeg1SampleRates = {44100, 48000, 32000};

    const unsigned version = (in[at + 1] & 0x18u) >> 3;
    const unsigned rate_index = (in[at + 2] & 0xF0u) >> 4;
    const unsigned sample_index = (in[at + 2] & 0x0Cu) >> 2;
    const bool padded = (in[at + 2] & 0x02u) != 0;

    const std::uint32_t bit_rate = version == kMpeg1 ? kMpeg1Rates[rate_index] : kMpeg2Rates[rate_index];
    // MPEG-2 halves the sample rates of MPEG-1, and MPEG-2.5 quarters them.
    const std::uint32_t divisor = version == kMpeg1 ? 1 : version == 2 ? 2 : 4;
    const std::uint32_t sample_rate = kMpeg1SampleRates[sample_index] / divisor;
    const std::uint32_t scale = version == kMpeg1 ? 144 : 72;
    return std::size_t{bit_rate} * scale / sample_rate + (padded ? 1 : 0);
}

bool is_mp3_without_id3(Bytes in) {
    if (!is_mp3_header(in, 0)) return false;
    const std::size_t skipped = mp3_frame_size(in, 0);
    // A frame shorter than its own header cannot be followed by a second one.
    if (skipped < 4) return false;
    return is_mp3_header(in, skipped);
}

std::string_view sniff_audio_video(Bytes in) {
    if (auto type = first_match(in, kAudioVideoRows); !type.empty()) return type;
    if (is_mp4(in)) return "video/mp4";
    if (is_webm(in)) return "video/webm";
    if (is_mp3_without_id3(in)) return "audio/mpeg";
    return {};
}

// --- Archives ----------------------------------------------------------------------

constexpr std::array kArchiveRows = {
    Signature{"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    Signature{"PK\x03\x04"sv, {}, "application/zip"sv},
    Signature{"Rar \x1A\x07\x00"sv, {}, "application/x-rar-compressed"sv},
};

// --- Fonts ---------------------------------------------------------------------------

constexpr std::array kFontRows = {
    Signature{"\x00\x01\x00\x00"sv, {}, "font/ttf"sv},
    Signature{"OTTO"sv, {}, "font/otf"sv},
    Signature{"ttcf"sv, {}, "font/collection"sv},
    Signature{"wOFF"sv, {}, "font/woff"sv},
    Signature{"wOF2"sv, {}, "font/woff2"sv},
};

// Embedded OpenType: 34 bytes of anything, then "LP".
bool is_embedded_open_type(Bytes in) { return bytes_equal(in, 34, "LP"); }

// --- Text or binary ----------------------------------------------------------------

bool is_binary_byte(std::uint8_t b) {
    return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

Bytes resource_header(Bytes in) { return in.first(std::min(in.size(), kSniffHeaderLength)); }

// --- Extensions ----------------------------------------------------------------------

struct ExtensionType {
    std::string_view extension;  // lower case, without the "."
    std::string_view type;
};

constexpr std::array kExtensionTypes = {
    ExtensionType{"html", "text/html"},
    ExtensionType{"htm", "text/html"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"map", "application/json"},
    ExtensionType{"webmanifest", "application/manifest+json"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"xml", "text/xml"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"png", "image/png"},
    ExtensionType{"jpg", "image/jpeg"},
    ExtensionType{"jpeg", "image/jpeg"},
    ExtensionType{"gif", "image/gif"},
    ExtensionType{"webp", "image/webp"},
    ExtensionType{"avif", "image/avif"},
    ExtensionType{"bmp", "image/bmp"},
    ExtensionType{"ico", "image/x-icon"},
    ExtensionType{"woff", "font/woff"},
    ExtensionType{"woff2", "font/woff2"},
    ExtensionType{"ttf", "font/ttf"},
    ExtensionType{"otf", "font/otf"},
    ExtensionType{"wasm", "application/wasm"},
    ExtensionType{"pdf", "application/pdf"},
    ExtensionType{"zip", "application/zip"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"webm", "video/webm"},
    ExtensionType{"ogv", "video/ogg"},
    ExtensionType{"mp3", "audio/mpeg"},
    ExtensionType{"wav", "audio/wav"},
    ExtensionType{"ogg", "audio/ogg"},
    ExtensionType{"oga", "audio/ogg"},
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
           });
}

}  // namespace

std::string_view sniff_unknown_type(std::span<const std::uint8_t> bytes) {
    const Bytes in = resource_header(bytes);
    if (is_html(in)) return "text/html";
    if (auto type = first_match(in, kScriptableRows); !type.empty()) return type;
    if (auto type = first_match(in, kPlainRows); !type.empty()) return type;
    if (auto type = first_match(in, kImageRows); !type.empty()) return type;
    if (auto type = sniff_audio_video(in); !type.empty()) return type;
    if (auto type = first_match(in, kArchiveRows); !type.empty()) return type;
    if (std::none_of(in.begin(), in.end(), is_binary_byte)) return "text/plain";
    return "application/octet-stream";
}

std::string_view sniff_font_type(std::span<const std::uint8_t> bytes) {
    const Bytes in = resource_header(bytes);
    if (is_embedded_open_type(in)) return "application/vnd.ms-fontobject";
    return first_match(in, kFontRows);
}

std::string_view type_for_extension(std::string_view path) {
    const auto segment_start = path.rfind('/');
    const std::string_view name = segment_start == std::string_view::npos ? path : path.substr(segment_start + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& row : kExtensionTypes) {
        if (equal_ignoring_ascii_case(extension, row.extension)) return row.type;
    }
    return {};
}

}  // namespace orv::shell
