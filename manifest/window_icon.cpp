/*
 * Turns raw bitmap bytes into an RGBA icon without any system call. The colour bytes are copied,
 * given alpha from the mask if they have none, and then reordered in place, so the caller's
 * buffers stay unchanged.
 */
#include "manifest/window_icon.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace orv::manifest {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kAlpha = 3;

void alpha_from_mask(std::span<std::uint8_t> bgra, std::span<const std::uint8_t> mask) {
    // Counts whole pixels of the shorter buffer; colour pixels beyond the mask keep their alpha of
    // 0.
    const std::size_t pixels = std::min(bgra.size(), mask.size()) / kBytesPerPixel;
    for (std::size_t i = 0; i < pixels; ++i) {
        bgra[i * kBytesPerPixel + kAlpha] = mask[i * kBytesPerPixel] == 0 ? 255 : 0;
    }
}

void swap_red_and_blue(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + kBytesPerPixel <= pixels.size(); i += kBytesPerPixel) {
        std::swap(pixels[i], pixels[i + 2]);
    }
}

}  // namespace

bool has_alpha(std::span<const std::uint8_t> bgra) noexcept {
    for (std::size_t i = kAlpha; i < bgra.size(); i += kBytesPerPixel) {
        if (bgra[i] != 0) return true;
    }
    return false;
}

Result<std::optional<RgbaImage>> icon_from_bitmaps(const IconBitmaps& bitmaps) {
    if (!bitmaps.colour) return fail("monochrome icons are not supported");
    if (bitmaps.colour_rows < bitmaps.height) return std::optional<RgbaImage>{};
    // Widening the first factor keeps width times height from wrapping at 32 bits. A 32 x 32 icon
    // needs 4096 bytes.
    const std::uint64_t size = std::uint64_t{bitmaps.width} * bitmaps.height * kBytesPerPixel;
    if (bitmaps.colour->size() < size) return std::optional<RgbaImage>{};

    RgbaImage image{bitmaps.width, bitmaps.height, {}};
    // Bytes past the computed size are dropped, so the alpha test below sees only the icon's own
    // pixels.
    image.rgba.assign(bitmaps.colour->begin(), bitmaps.colour->begin() + static_cast<std::ptrdiff_t>(size));
    if (!has_alpha(image.rgba)) {
        if (!bitmaps.mask) return std::optional<RgbaImage>{};
        alpha_from_mask(image.rgba, *bitmaps.mask);
    }
    swap_red_and_blue(image.rgba);
    return std::optional<RgbaImage>{std::move(image)};
}

}  // namespace orv::manifest
