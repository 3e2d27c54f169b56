/*
 * Checks how icon_from_bitmaps turns BGRA colour bytes and an optional mask into RGBA pixels. Its
 * result has two layers: the outer one carries an error, while the inner one is empty when the
 * bitmaps give no usable icon. Most of the tests start from bitmaps_of and then vary one input, so
 * that each outcome has a single cause.
 */
#include "manifest/window_icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orv::manifest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bitmaps of `width` x `height` with all rows read and no mask.
IconBitmaps bitmaps_of(const Bytes& colour, std::uint32_t width, std::uint32_t height) {
    IconBitmaps out;
    out.width = width;
    out.height = height;
    // The span only views the caller's vector, so the vector must outlive the returned value.
    out.colour = std::span<const std::uint8_t>(colour);
    out.colour_rows = height;
    return out;
}

TEST(WindowIcon, AColourImageWithAlphaKeepsItAndSwapsRedAndBlue) {
    // One non-zero alpha byte, here 128, is enough to keep the alpha of the whole image: the first
    // pixel stays at 0 although its mask byte of 0 would otherwise make it 255.
    const Bytes bgra = {1, 2, 3, 0, 10, 20, 30, 128};
    const Bytes mask = {0, 0, 0, 0, 0, 0, 0, 0};
    auto in = bitmaps_of(bgra, 2, 1);
    in.mask = std::span<const std::uint8_t>(mask);  // present but must not be used
    const auto icon = icon_from_bitmaps(in);
    ASSERT_TRUE(icon.has_value());
    ASSERT_TRUE(icon->has_value());
    EXPECT_EQ((*icon)->width, 2u);
    EXPECT_EQ((*icon)->height, 1u);
    EXPECT_EQ((*icon)->rgba, (Bytes{3, 2, 1, 0, 30, 20, 10, 128}));
}

TEST(WindowIcon, WithoutAlphaTheMaskMakesItOpaqueWhereZeroAndTransparentElsewhere) {
    const Bytes bgra = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // Only the first byte of a mask pixel counts.
    const Bytes mask = {0, 9, 9, 9, 255, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    auto in = bitmaps_of(bgra, 2, 2);
    in.mask = std::span<const std::uint8_t>(mask);
    const auto icon = icon_from_bitmaps(in);
    ASSERT_TRUE(icon.has_value() && icon->has_value());
    EXPECT_EQ((*icon)->rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 255}));
}

TEST(WindowIcon, AShortMaskChangesOnlyThePixelsItHolds) {
    const Bytes bgra = {1, 2, 3, 0, 4, 5, 6, 0};
    // Four mask bytes cover one pixel; the second pixel has none and keeps its alpha of 0.
    const Bytes mask = {0, 0, 0, 0};
    auto in = bitmaps_of(bgra, 2, 1);
    in.mask = std::span<const std::uint8_t>(mask);
    const auto icon = icon_from_bitmaps(in);
    ASSERT_TRUE(icon.has_value() && icon->has_value());
    EXPECT_EQ((*icon)->rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(WindowIcon, WithoutAlphaAndWithoutAMaskThereIsNoIcon) {
    const Bytes bgra = {1, 2, 3, 0};
    const auto icon = icon_from_bitmaps(bitmaps_of(bgra, 1, 1));
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(icon->has_value());
}

TEST(WindowIcon, FewerRowsThanRequestedMeansNoIcon) {
    // The buffer is full, so colour_rows alone causes the refusal.
    const Bytes bgra(2 * 2 * 4, 0xFF);
    auto in = bitmaps_of(bgra, 2, 2);
    in.colour_rows = 1;
    const auto icon = icon_from_bitmaps(in);
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(icon->has_value());
}

TEST(WindowIcon, AColourBufferSmallerThanItsSizeMeansNoIcon) {
    // 15 bytes, where 2 x 2 pixels of 4 bytes need 16.
    const Bytes bgra(2 * 2 * 4 - 1, 0xFF);
    const auto icon = icon_from_bitmaps(bitmaps_of(bgra, 2, 2));
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(icon->has_value());
}

TEST(WindowIcon, AMonochromeIconIsAnError) {
    // The colour span is not set here: unlike a short read, that is reported as an error.
    IconBitmaps in;
    in.width = 32;
    in.height = 32;
    in.colour_rows = 32;
    const auto icon = icon_from_bitmaps(in);
    ASSERT_FALSE(icon.has_value());
    EXPECT_EQ(icon.error().message, "monochrome icons are not supported");
}

TEST(WindowIcon, HasAlphaLooksAtEveryFourthByteOnly) {
    EXPECT_FALSE(has_alpha(Bytes{}));
    EXPECT_FALSE(has_alpha(Bytes{255, 255, 255, 0, 255, 255, 255, 0}));
    EXPECT_TRUE(has_alpha(Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace orv::manifest
