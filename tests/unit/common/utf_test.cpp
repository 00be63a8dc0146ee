/*
 * Checks the UTF helpers: UTF-16 to UTF-8 with surrogate pairs and lone surrogates, a UTF-8 to
 * UTF-16 round trip, byte validity by the well-formed ranges, and lossy decoding that swaps each
 * maximal invalid run for one replacement character.
 */
#include <gtest/gtest.h>

#include "common/utf.h"

using namespace tolvane;

TEST(Utf16ToUtf8, ConvertsPairsAndReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    // Only a high surrogate directly followed by a low one joins into a four-byte sequence; any
    // unpaired surrogate, alone, at either end or in reversed order, becomes its own three-byte
    // replacement.
    const Case cases[] = {
        {L"C:\\Games", "C:\\Games"},
        {L"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {std::wstring{L'a', wchar_t(0xD800), L'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::wstring{wchar_t(0xD800)}, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(utf16_to_utf8(c.in), c.out);
    }
}

TEST(Utf8, RoundTripsThroughUtf16) {
    const std::string text = "Tolvane \xC3\xA9\xF0\x9F\x98\x80 \xE2\x82\xAC";
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
}

TEST(Utf8, ValidityFollowsTheWellFormedTable) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // cut short
        {"\x80", false},              // lone continuation
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

// The two-byte overlong case gives two replacements because no prefix of it is valid, so each byte
// is its own invalid part; a valid prefix cut short, as in the three- and four-byte cases, gives
// only one.
TEST(Utf8, LossyReplacesEachMaximalInvalidPart) {
    EXPECT_EQ(utf8_lossy("ok"), "ok");
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A truncated three-byte sequence is one replacement, not two.
    EXPECT_EQ(utf8_lossy("\xE2\x82"
                         "x"),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}
