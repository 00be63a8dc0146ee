/*
 * Pins down icon_pixels_to_rgba. Colour bytes arrive as B G R A and leave as R G B A. When any
 * pixel carries alpha, the mask is ignored; when none does, alpha comes from the mask. Mismatched
 * or empty sizes give no image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app_config/icon_pixels.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IconPixels, SwapsBlueAndRedAndKeepsOwnAlpha) {
    // Two pixels, B G R A: a half-transparent blue-ish one and a fully transparent one.
    const Bytes color = {0xdf, 0x6f, 0x2f, 0x80, 0x01, 0x02, 0x03, 0x00};
    // Unused because the first pixel's alpha is 0x80, so the colour is taken to carry its own
    // alpha.
    const Bytes mask = {0xff, 0xff, 0xff, 0, 0, 0, 0, 0};  // ignored: the colour has alpha
    const auto image = icon_pixels_to_rgba(2, 1, color, mask);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->rgba, (Bytes{0x2f, 0x6f, 0xdf, 0x80, 0x03, 0x02, 0x01, 0x00}));
}

TEST(IconPixels, AlphaComesFromTheMaskWhenNoPixelHasAny) {
    // 2 x 2: mask black, white, grey, black.
    const Bytes color = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};
    // Mask pixels are four bytes each, and any nonzero byte makes the pixel transparent: the white
    // one and the grey one with a single 1 both get alpha 0, while the two all-zero ones get 255.
    const Bytes mask = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const auto image = icon_pixels_to_rgba(2, 2, color, mask);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (Bytes{30, 20, 10, 255, 60, 50, 40, 0, 90, 80, 70, 0, 3, 2, 1, 255}));
}

TEST(IconPixels, WrongSizesGiveNone) {
    const Bytes four(4, 0);
    const Bytes eight(8, 0);
    struct Case {
        const char* name;
        std::uint32_t width, height;
        const Bytes& color;
        const Bytes& mask;
    };
    // Colour data of all zero bytes has no alpha, so these cases need a mask of width * height * 4
    // bytes: 2 x 1 needs eight, and four or none is refused.
    const Case cases[] = {
        {"colour too short", 2, 1, four, eight},
        {"mask needed but too short", 2, 1, eight, four},
        {"mask needed but missing", 1, 1, four, Bytes{}},
        {"empty image", 0, 0, Bytes{}, Bytes{}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(icon_pixels_to_rgba(c.width, c.height, c.color, c.mask)) << c.name;
    }
}

}  // namespace
}  // namespace tolvane
