/*
 * Loads the icon resource at the system's large size, reads its colour bitmap and, if needed, its
 * mask through the screen's device context, and leaves the pixel work to icon_from_bitmaps. Any
 * failed step gives no icon rather than an error.
 */
#include "base/windows_win32.hpp"

#include "base/gdi_handle_win32.hpp"
#include "manifest/resources.hpp"
#include "manifest/window_icon.hpp"

namespace orv::manifest {

namespace {

int large_icon_metric(int index) {
    const int value = ::GetSystemMetrics(index);
    // GetSystemMetrics returns 0 on failure; the fallback keeps a usable size for the load and the
    // buffers.
    return value < 1 ? 32 : value;
}

// Reads a bitmap as a top-down, 32-bit BGRA image; returns the rows read (0 on failure).
std::uint32_t read_bgra(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The buffer must be full size before GetDIBits writes to it. Each 32-bit row is already a
    // multiple of four bytes, so no row padding is added: 32 x 32 takes 4096 bytes.
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
    return rows > 0 ? static_cast<std::uint32_t>(rows) : 0;
}

}  // namespace

std::optional<RgbaImage> load_default_window_icon() {
    const int width = large_icon_metric(SM_CXICON);
    const int height = large_icon_metric(SM_CYICON);

    const IconHandle icon(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                          MAKEINTRESOURCEW(kIconGroupOrdinal), IMAGE_ICON, width,
                                                          height, LR_DEFAULTCOLOR)));
    if (!icon) return std::nullopt;

    ICONINFO info{};
    if (!::GetIconInfo(icon.get(), &info)) return std::nullopt;
    // GetIconInfo creates both bitmaps for the caller to delete, so each gets its owner before the
    // next early return. A monochrome icon has a null hbmColor.
    const BitmapHandle colour_bitmap(info.hbmColor);
    const BitmapHandle mask_bitmap(info.hbmMask);

    const ScreenDc dc(::GetDC(nullptr));
    if (!dc) return std::nullopt;

    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> mask;
    IconBitmaps bitmaps;
    bitmaps.width = static_cast<std::uint32_t>(width);
    bitmaps.height = static_cast<std::uint32_t>(height);
    if (colour_bitmap) {
        bitmaps.colour_rows = read_bgra(dc.get(), colour_bitmap.get(), width, height, colour);
        // Set even when the read failed: zero rows then mean no icon, whereas an absent colour
        // means monochrome. The span is taken after the read, because filling the vector may move
        // its storage, and the vector must outlive the call below.
        bitmaps.colour = std::span<const std::uint8_t>(colour);
        // The mask is needed only when the colour image carries no alpha at all.
        if (bitmaps.colour_rows >= bitmaps.height && !has_alpha(colour) && mask_bitmap &&
            read_bgra(dc.get(), mask_bitmap.get(), width, height, mask) > 0) {
            bitmaps.mask = std::span<const std::uint8_t>(mask);
        }
    }
    auto image = icon_from_bitmaps(bitmaps);
    if (!image) return std::nullopt;  // a monochrome icon: no default icon
    // The result holds an optional that may itself be empty, so this can still return no icon.
    return std::move(*image);
}

}  // namespace orv::manifest
