// The default window icon: the executable's application icon, as RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace orv::manifest {

// Four bytes a pixel (red, green, blue, alpha), rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// What the system gave back for an icon's two bitmaps, each read as a top-down,
// 32-bit image of `width` x `height` pixels (blue, green, red, alpha a pixel).
struct IconBitmaps {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Absent for a monochrome icon, which has no colour bitmap.
    std::optional<std::span<const std::uint8_t>> colour;
    std::uint32_t colour_rows = 0;  // rows the read delivered
    // The mask bitmap. It is consulted only when no colour pixel has a non-zero
    // alpha; absent when it was not read or the read failed.
    std::optional<std::span<const std::uint8_t>> mask;
};

// Whether any pixel of a 32-bit image has a non-zero alpha byte.
bool has_alpha(std::span<const std::uint8_t> bgra) noexcept;

// Turns an icon's bitmaps into the window icon:
//   - no colour bitmap: the error "monochrome icons are not supported";
//   - fewer colour rows than the height, or a colour image too small for its
//     size: no icon;
//   - no alpha anywhere in the colour image: alpha from the mask (255 where the
//     mask pixel's first byte is 0, else 0) for as many pixels as both images
//     hold; no icon when the mask is needed and absent;
//   - then blue and red change places in every pixel.
Result<std::optional<RgbaImage>> icon_from_bitmaps(const IconBitmaps& bitmaps);

// Loads the executable's application icon resource at the system's large-icon
// size. Absent wherever it cannot be read, and on systems without icon resources.
std::optional<RgbaImage> load_default_window_icon();

}  // namespace orv::manifest
