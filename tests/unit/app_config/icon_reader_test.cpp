#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app_config/default_window_icon.h"
#include "app_config/icon_reader_win.h"
#include "shell/win_handles.h"

namespace tolvane {
namespace {

// This test executable carries the program's icon group under the same id.
std::optional<shell::RgbaImage> own_icon(int size) {
    return load_icon_rgba(::GetModuleHandleW(nullptr), DEFAULT_ICON_RESOURCE_ID, size, size);
}

const std::uint8_t* pixel(const shell::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return &image.rgba[(std::size_t{y} * image.width + x) * 4];
}

TEST(IconReader, ReadsTheOwnIconAsRgbaOfTheAskedSize) {
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const auto image = own_icon(size);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(size));
        ASSERT_EQ(image->rgba.size(), std::size_t(size) * size * 4);

        // The rounded corner is (nearly) transparent, the square's edge the
        // accent blue #2f6fdf in R, G, B order, the letter's crossbar opaque white.
        EXPECT_LT(pixel(*image, 0, 0)[3], 16);
        const std::uint8_t* edge = pixel(*image, 1, size / 2);
        EXPECT_EQ(edge[3], 255);
        EXPECT_NEAR(edge[0], 0x2f, 2);
        EXPECT_NEAR(edge[1], 0x6f, 2);
        EXPECT_NEAR(edge[2], 0xdf, 2);
        const std::uint8_t* bar = pixel(*image, size / 2, size * 22 / 100 + 1);
        EXPECT_EQ(bar[0], 255);
        EXPECT_EQ(bar[1], 255);
        EXPECT_EQ(bar[2], 255);
        EXPECT_EQ(bar[3], 255);
    }
}

TEST(IconReader, DefaultWindowIconHasTheSystemIconSize) {
    const auto image = load_default_window_icon();
    ASSERT_TRUE(image);
    int expected = ::GetSystemMetrics(SM_CXICON);
    if (expected <= 0)
        expected = 32;
    EXPECT_EQ(image->width, static_cast<std::uint32_t>(expected));
}

TEST(IconReader, MissingIconGivesNone) {
    // An id this executable does not carry, and a module without any icon group.
    EXPECT_FALSE(load_icon_rgba(::GetModuleHandleW(nullptr), 4242, 32, 32));
    EXPECT_FALSE(
        load_icon_rgba(::GetModuleHandleW(L"kernel32.dll"), DEFAULT_ICON_RESOURCE_ID, 32, 32));
}

TEST(IconReader, MonochromeIconGivesNone) {
    const std::vector<BYTE> and_bits(32 * 32 / 8, 0x00);
    const std::vector<BYTE> xor_bits(32 * 32 / 8, 0xff);
    const shell::UniqueIcon mono(
        ::CreateIcon(nullptr, 32, 32, 1, 1, and_bits.data(), xor_bits.data()));
    ASSERT_TRUE(mono);
    ICONINFO parts{};
    ASSERT_TRUE(::GetIconInfo(mono.get(), &parts));
    const shell::UniqueGdiObject color(parts.hbmColor), mask(parts.hbmMask);
    if (color)
        GTEST_SKIP() << "this system keeps a colour bitmap for monochrome icons";
    EXPECT_FALSE(icon_to_rgba(mono.get()));
}

TEST(IconReader, IconWithoutAlphaTakesItFromTheMask) {
    // A 32-bit colour bitmap with zero alpha everywhere, and a mask whose left
    // half is black (opaque) and right half white (transparent).
    constexpr int size = 8;
    std::vector<std::uint32_t> color(size * size, 0x00112233);  // 0x00RRGGBB, alpha 0
    std::vector<BYTE> mask_bits(size * 2, 0);                   // rows of 2 bytes (WORD aligned)
    for (int y = 0; y < size; ++y)
        mask_bits[y * 2] = 0x0f;  // x 4..7 set: white
    const shell::UniqueGdiObject color_bitmap(::CreateBitmap(size, size, 1, 32, color.data()));
    const shell::UniqueGdiObject mask_bitmap(::CreateBitmap(size, size, 1, 1, mask_bits.data()));
    ASSERT_TRUE(color_bitmap && mask_bitmap);
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = static_cast<HBITMAP>(color_bitmap.get());
    parts.hbmMask = static_cast<HBITMAP>(mask_bitmap.get());
    const shell::UniqueIcon icon(::CreateIconIndirect(&parts));
    ASSERT_TRUE(icon);

    const auto image = icon_to_rgba(icon.get());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(size));
    const std::uint8_t* left = pixel(*image, 1, 3);
    const std::uint8_t* right = pixel(*image, 6, 3);
    EXPECT_EQ(left[0], 0x11);
    EXPECT_EQ(left[1], 0x22);
    EXPECT_EQ(left[2], 0x33);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 0);
}

}  // namespace
}  // namespace tolvane
