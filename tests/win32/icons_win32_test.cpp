// Loading the window icons from real modules, under Wine:
//   - this test program, which links the program's own resources (the icon
//     group 32512 of 32-bit PNG images);
//   - icon_without_alpha.dll: a group 32512 of 24-bit images with a 1-bit
//     mask and no alpha at all (make_icon_without_alpha.py);
//   - no_icon.dll: no icon.
// Attacks: icons of the wrong size for the DPI, big and small swapped, a
// size the group lacks (the system would scale another image), an
// image that loses its alpha (a 24-bit or monochrome load), an alpha-less
// icon that fails to load or loses its mask, a missing icon reported as
// success, and icons that are never destroyed.
#include "shell/win32/icons_win32.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/gdi_handle_win32.hpp"
#include "base/module_handle_win32.hpp"

namespace orv::shell::win32 {
namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // top-down rows, blue, green, red, alpha

    const std::uint8_t* at(int x, int y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// A bitmap read back as a 32-bit top-down image of its own size.
Pixels read_bitmap(HBITMAP bitmap) {
    BITMAP described{};
    if (::GetObjectW(bitmap, sizeof described, &described) == 0) return {};
    Pixels pixels{described.bmWidth, described.bmHeight, {}};
    pixels.bgra.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(pixels.height), pixels.bgra.data(), &info,
                                 DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != pixels.height) return {};
    return pixels;
}

struct IconPixels {
    bool has_colour = false;
    Pixels colour;
    Pixels mask;
};

IconPixels read_icon(HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return {};
    const BitmapHandle colour(info.hbmColor);
    const BitmapHandle mask(info.hbmMask);
    IconPixels out;
    out.has_colour = static_cast<bool>(colour);
    if (colour) out.colour = read_bitmap(colour.get());
    if (mask) out.mask = read_bitmap(mask.get());
    return out;
}

IconSize size_of(HICON icon) {
    const IconPixels pixels = read_icon(icon);
    return {pixels.colour.width, pixels.colour.height};
}

ModuleHandle load_beside_this_program(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path.resize(path.rfind(L'\\') + 1);
    path += name;
    return ModuleHandle(::LoadLibraryW(path.c_str()));
}

HINSTANCE this_program() { return ::GetModuleHandleW(nullptr); }

struct DpiCase {
    UINT dpi;
    IconSize big;
    IconSize small;
};
// 120 dpi (125 %) asks for 40 and 20 pixels, which the group holds.
constexpr DpiCase kDpiCases[] = {
    {96, {32, 32}, {16, 16}},  {144, {48, 48}, {24, 24}}, {192, {64, 64}, {32, 32}},
    {120, {40, 40}, {20, 20}}, {0, {32, 32}, {16, 16}},
};

TEST(WindowIconSizes, FollowTheDpi) {
    for (const auto& c : kDpiCases) {
        EXPECT_EQ(big_icon_size(c.dpi), c.big) << c.dpi;
        EXPECT_EQ(small_icon_size(c.dpi), c.small) << c.dpi;
    }
}

TEST(LoadWindowIcons, GivesTheBigAndTheSmallIconAtTheDpisSizes) {
    for (const auto& c : kDpiCases) {
        auto icons = load_window_icons(this_program(), c.dpi);
        ASSERT_TRUE(icons.has_value()) << c.dpi << ": " << icons.error().message;
        EXPECT_EQ(size_of(icons->big_icon.get()), c.big) << c.dpi;
        EXPECT_EQ(size_of(icons->small_icon.get()), c.small) << c.dpi;
    }
}

// The image the system picks from the group for each size it draws at 100 to
// 200 % scaling (and the 256 of the shell's largest views) is one of exactly
// that size, not a larger one it would scale down. Attacks a group without
// the 20, 40 or 80 pixel image, and a group entry that names an image of
// another size.
TEST(IconGroup, HoldsAnImageOfEachSizeTheSystemDraws) {
    const HMODULE module = this_program();
    const HRSRC group = ::FindResourceW(module, MAKEINTRESOURCEW(kApplicationIcon), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(module, group)));
    ASSERT_NE(directory, nullptr);
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 80, 256}) {
        const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0) << size;
        const HRSRC image = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(image, nullptr) << size;
        ASSERT_GE(::SizeofResource(module, image), 24u) << size;
        const auto* png = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(module, image)));
        ASSERT_NE(png, nullptr) << size;
        // A PNG: its width is the big-endian number after the signature and the IHDR chunk's head.
        const std::uint32_t width = (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
        EXPECT_EQ(width, static_cast<std::uint32_t>(size)) << "image " << id << " is drawn at " << size;
    }
}

TEST(LoadWindowIcons, AThirtyTwoBitImageKeepsItsAlpha) {
    auto icons = load_window_icons(this_program(), 96);
    ASSERT_TRUE(icons.has_value()) << icons.error().message;
    for (HICON icon : {icons->big_icon.get(), icons->small_icon.get()}) {
        const IconPixels pixels = read_icon(icon);
        ASSERT_TRUE(pixels.has_colour);
        const Pixels& image = pixels.colour;
        ASSERT_GT(image.width, 0);
        // The mark: a rounded square, so a corner is clear, the middle solid
        // and the rounded edges in between.
        EXPECT_EQ(image.at(0, 0)[3], 0) << image.width;
        EXPECT_EQ(image.at(image.width / 2, image.height / 2)[3], 255) << image.width;
        int partial = 0;
        for (std::size_t i = 3; i < image.bgra.size(); i += 4) {
            partial += image.bgra[i] != 0 && image.bgra[i] != 255;
        }
        EXPECT_GT(partial, 0) << image.width << ": no pixel is partly transparent";
    }
}

TEST(LoadWindowIcons, AnImageWithoutAlphaLoadsWithItsMask) {
    const ModuleHandle module = load_beside_this_program(L"icon_without_alpha.dll");
    ASSERT_TRUE(module) << ::GetLastError();
    auto icons = load_window_icons(module.get(), 96);
    ASSERT_TRUE(icons.has_value()) << icons.error().message;
    for (HICON icon : {icons->big_icon.get(), icons->small_icon.get()}) {
        const IconPixels pixels = read_icon(icon);
        ASSERT_TRUE(pixels.has_colour) << "loaded as a monochrome icon";
        const Pixels& colour = pixels.colour;
        const Pixels& mask = pixels.mask;
        ASSERT_GT(colour.width, 0);
        ASSERT_EQ(mask.width, colour.width);
        ASSERT_EQ(mask.height, colour.height);
        for (int y = 0; y < colour.height; ++y) {
            for (int x = 0; x < colour.width; ++x) {
                const bool opaque = x < colour.width / 2;
                const std::uint8_t* c = colour.at(x, y);
                SCOPED_TRACE(testing::Message() << colour.width << "px at " << x << "," << y);
                EXPECT_EQ(c[3], 0) << "an alpha that the image does not have";
                if (opaque) {
                    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{0xC0, 0x40, 0x20}));
                }
                // The mask: black where the image is opaque, white elsewhere.
                EXPECT_EQ(mask.at(x, y)[0], opaque ? 0 : 255);
                if (HasFailure()) return;
            }
        }
    }
}

TEST(LoadWindowIcons, AModuleWithoutTheIconFailsAndSaysSo) {
    const ModuleHandle module = load_beside_this_program(L"no_icon.dll");
    ASSERT_TRUE(module) << ::GetLastError();
    auto icons = load_window_icons(module.get(), 96);
    ASSERT_FALSE(icons.has_value());
    EXPECT_NE(icons.error().message.find("application icon"), std::string::npos) << icons.error().message;
    EXPECT_NE(icons.error().message.find("could not be loaded"), std::string::npos) << icons.error().message;
}

TEST(LoadWindowIcons, TheIconsAreDestroyedWithTheirOwner) {
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;
    {
        auto icons = load_window_icons(this_program(), 96);
        ASSERT_TRUE(icons.has_value()) << icons.error().message;
        big_icon = icons->big_icon.get();
        small_icon = icons->small_icon.get();
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(big_icon, &info));
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
    for (HICON gone : {big_icon, small_icon}) {
        ICONINFO info{};
        EXPECT_FALSE(::GetIconInfo(gone, &info));
    }
}

}  // namespace
}  // namespace orv::shell::win32
