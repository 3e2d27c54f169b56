// Content types for the pages the shell serves itself: the web's content
// sniffing signatures (the WHATWG MIME Sniffing Standard) and a small table of
// file extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv::shell {

// Sniffing looks at no more than this many leading bytes (the resource header).
inline constexpr std::size_t kSniffHeaderLength = 1445;

// The rules for identifying an unknown type, with scripts allowed: the HTML, XML
// and PDF signatures, PostScript and the byte-order marks, then the image,
// audio/video and archive signatures, and last the binary-byte test. Always
// answers; "text/plain" and "application/octet-stream" are its two fallbacks.
std::string_view sniff_unknown_type(std::span<const std::uint8_t> bytes);

// The web font signatures (Embedded OpenType, TrueType, OpenType, font
// collections, WOFF, WOFF 2); empty when none matches. The rules for an unknown
// type do not include these; a font is recognised only where fonts are expected.
std::string_view sniff_font_type(std::span<const std::uint8_t> bytes);

// The type for the extension of the last segment of `path` (after its last
// ".", compared without regard to ASCII case); empty when the extension is not
// in the table or there is none.
std::string_view type_for_extension(std::string_view path);

}  // namespace orv::shell
