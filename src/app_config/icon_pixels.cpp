/*
 * Converts icon bitmaps from B, G, R, A into RGBA. The alpha comes from the colour bitmap, or from
 * the mask when every colour alpha byte is zero.
 */
#include "app_config/icon_pixels.h"

namespace tolvane {

std::optional<shell::RgbaImage> icon_pixels_to_rgba(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> color_bgra,
                                                    std::span<const std::uint8_t> mask_bgra) {
    // The size is computed in 64 bits so it cannot wrap; for example, 256 by 256 gives 262144
    // bytes, which the colour buffer must match exactly.
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (width == 0 || height == 0 || color_bgra.size() != bytes)
        return std::nullopt;

    bool has_alpha = false;
    // The scan starts at byte 3, the first alpha byte, and steps one pixel at a time. A single
    // non-zero alpha is enough to use the colour alpha.
    for (std::size_t i = 3; i < color_bgra.size(); i += 4) {
        if (color_bgra[i] != 0) {
            has_alpha = true;
            break;
        }
    }
    // The mask is required only when it decides alpha, so an icon with alpha may pass an empty
    // mask.
    if (!has_alpha && mask_bgra.size() != bytes)
        return std::nullopt;

    shell::RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(color_bgra.size());
    for (std::size_t i = 0; i < color_bgra.size(); i += 4) {
        // Bytes 0 and 2 are swapped: a pixel stored as 10, 20, 30 becomes R 30, G 20, B 10.
        image.rgba[i] = color_bgra[i + 2];
        image.rgba[i + 1] = color_bgra[i + 1];
        image.rgba[i + 2] = color_bgra[i];
        if (has_alpha) {
            image.rgba[i + 3] = color_bgra[i + 3];
        } else {
            // Only the mask's colour bytes are tested; its own alpha byte is ignored.
            const bool black = mask_bgra[i] == 0 && mask_bgra[i + 1] == 0 && mask_bgra[i + 2] == 0;
            image.rgba[i + 3] = black ? 255 : 0;
        }
    }
    return image;
}

}  // namespace tolvane
