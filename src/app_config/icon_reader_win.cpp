/*
 * Loads an icon from a module's resources and reads its colour and mask bitmaps through a memory
 * DC as 32-bit B, G, R, A rows. icon_pixels_to_rgba then turns those rows into RGBA.
 * load_default_window_icon chooses the system's large-icon size and the executable's own module.
 * Each handle taken along the way, whether the icon, both bitmap copies or the DC, sits in an
 * owning wrapper, so every early return frees it.
 */
#include "app_config/icon_reader_win.h"

#include <cstdint>
#include <vector>

#include "app_config/default_window_icon.h"
#include "app_config/icon_pixels.h"
#include "common/unique_handle.h"
#include "shell/win_handles.h"

namespace tolvane {

namespace {

// Lets UniqueResource delete the memory DC with DeleteDC on each return path of icon_to_rgba.
struct MemoryDcTraits {  // CreateCompatibleDC
    using Handle = HDC;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::DeleteDC(h); }
};
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

// The bitmap's pixels as 32-bit B, G, R, A values, top row first.
std::optional<std::vector<std::uint8_t>> read_bitmap_bgra(HDC dc, HBITMAP bitmap, LONG width,
                                                          LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel each row is already 4 * width bytes, so no row padding enters the
    // buffer sized below.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // GetDIBits returns the number of lines copied, or 0 on failure. Anything short of the full
    // height counts as unreadable.
    const int lines =
        ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (lines != height)
        return std::nullopt;
    return pixels;
}

}  // namespace

std::optional<shell::RgbaImage> icon_to_rgba(HICON icon) {
    ICONINFO parts{};
    if (!::GetIconInfo(icon, &parts))
        return std::nullopt;
    // GetIconInfo hands out copies of both bitmaps; they are ours to delete.
    const shell::UniqueGdiObject color(parts.hbmColor);
    // Both wrappers exist before the first early return, so the mask is freed even when there is
    // no colour bitmap.
    const shell::UniqueGdiObject mask(parts.hbmMask);
    if (!color)
        return std::nullopt;  // monochrome: mask-only icon

    BITMAP shape{};
    // The colour bitmap's width and height are used to read both bitmaps.
    if (::GetObjectW(parts.hbmColor, sizeof shape, &shape) != sizeof shape)
        return std::nullopt;
    if (shape.bmWidth <= 0 || shape.bmHeight <= 0)
        return std::nullopt;

    const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc)
        return std::nullopt;
    const auto color_pixels =
        read_bitmap_bgra(dc.get(), parts.hbmColor, shape.bmWidth, shape.bmHeight);
    if (!color_pixels)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> mask_pixels;
    // A failed mask read leaves mask_pixels empty, so an empty span is passed on. That yields none
    // only when the colour pixels carry no alpha.
    if (mask)
        mask_pixels = read_bitmap_bgra(dc.get(), parts.hbmMask, shape.bmWidth, shape.bmHeight);

    return icon_pixels_to_rgba(static_cast<std::uint32_t>(shape.bmWidth),
                               static_cast<std::uint32_t>(shape.bmHeight), *color_pixels,
                               mask_pixels ? std::span<const std::uint8_t>(*mask_pixels)
                                           : std::span<const std::uint8_t>());
}

std::optional<shell::RgbaImage> load_icon_rgba(HMODULE module, int resource_id, int width,
                                               int height) {
    // UniqueIcon destroys the loaded icon after icon_to_rgba has copied its pixels, so no icon
    // handle outlives this call.
    const shell::UniqueIcon icon(static_cast<HICON>(::LoadImageW(
        module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon)
        return std::nullopt;
    return icon_to_rgba(icon.get());
}

std::optional<shell::RgbaImage> load_default_window_icon() {
    int width = ::GetSystemMetrics(SM_CXICON);
    int height = ::GetSystemMetrics(SM_CYICON);
    // GetSystemMetrics returns 0 when it fails; 32 by 32 is used then.
    if (width <= 0)
        width = 32;
    if (height <= 0)
        height = 32;
    return load_icon_rgba(::GetModuleHandleW(nullptr), DEFAULT_ICON_RESOURCE_ID, width, height);
}

}  // namespace tolvane
