#pragma once
// Turning an icon's bitmaps, as the system hands them out, into RGBA. Pure code.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/app_context.h"

namespace tolvane {

// color_bgra and mask_bgra are width * height 32-bit pixels, top row first, in
// the system's B, G, R, A byte order. When no colour pixel carries any alpha
// (an icon drawn without an alpha channel), the mask decides: black mask pixels
// are opaque, all others transparent. None when a buffer has the wrong size.
std::optional<shell::RgbaImage> icon_pixels_to_rgba(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> color_bgra,
                                                    std::span<const std::uint8_t> mask_bgra);

}  // namespace tolvane
