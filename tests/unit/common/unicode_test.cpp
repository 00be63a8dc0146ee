#include <gtest/gtest.h>

#include "common/unicode.h"

using namespace tolvane;

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t\n x y \r\x0B\x0C"), "x y");
    // U+00A0, U+3000, U+2028 and U+0085 are white space; U+200B and U+FEFF are not.
    EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80"
                               "a\xE2\x80\xA8\xC2\x85"),
              "a");
    EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                               "a"),
              "\xE2\x80\x8B"
              "a");
    EXPECT_EQ(trim_white_space("\xEF\xBB\xBF"
                               "a"),
              "\xEF\xBB\xBF"
              "a");
    EXPECT_EQ(trim_white_space("   "), "");
}

TEST(LowerCase, FullMappingIncludingLengthChangesAndFinalSigma) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"C:\\GAMES\\WoW", "c:\\games\\wow"},
        {"\xC3\x89TUDE", "\xC3\xA9tude"},                            // ÉTUDE
        {"\xC4\xB0", "i\xCC\x87"},                                   // İ -> i + combining dot
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                    // ΟΣ -> ος (word end)
        {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},                    // ΣΟ -> σο (word start)
        {"\xCE\xA3", "\xCF\x83"},                                    // lone Σ
        {"\xCE\x9F\xCE\xA3 x", "\xCE\xBF\xCF\x82 x"},                // word end before a blank
        {"\xCE\x9F\xCE\xA3'\xCE\x9F", "\xCE\xBF\xCF\x83'\xCE\xBF"},  // apostrophe is ignorable
        {"\xE2\x84\xAA", "k"},                                       // KELVIN SIGN
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

TEST(Properties, PrintableAndGraphemeExtend) {
    EXPECT_TRUE(is_printable(U' '));
    EXPECT_TRUE(is_printable(U'a'));
    EXPECT_TRUE(is_printable(U'\u00e9'));
    EXPECT_FALSE(is_printable(U'\t'));
    EXPECT_FALSE(is_printable(0x00A0));  // no-break space: a separator
    EXPECT_FALSE(is_printable(0x200B));  // format character
    EXPECT_FALSE(is_printable(0xE000));  // private use
    EXPECT_FALSE(is_printable(0x0378));  // unassigned
    EXPECT_FALSE(is_printable(0x2028));  // line separator
    EXPECT_TRUE(is_grapheme_extend(0x0301));
    EXPECT_TRUE(is_grapheme_extend(0x200C));
    EXPECT_FALSE(is_grapheme_extend(U'a'));
}
