#include "main/debug_quote.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct QuoteCase {
    const char* text;
    const char* quoted;
};

TEST(DebugQuote, SpellsOutWhatAPersonCouldNotSeeOrMisread) {
    const QuoteCase cases[] = {
        {R"(C:\Games\World of Warcraft)", R"("C:\\Games\\World of Warcraft")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"it's", R"("it's")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Non-breaking space (Zs), soft hyphen (Cf), line separator (Zl),
        // private use, unassigned.
        {"\xc2\xa0\xc2\xad\xe2\x80\xa8\xee\x80\x80\xcd\xb8",
         R"("\u{a0}\u{ad}\u{2028}\u{e000}\u{378}")"},
        // Combining marks are escaped even though they are printable.
        {"e\xcc\x81", R"("e\u{301}")"},
        {"\xe2\x80\x8d", R"("\u{200d}")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_quote(c.text), c.quoted) << c.text;
    }
}

TEST(DebugQuote, NulInsideTheText) {
    EXPECT_EQ(debug_quote(std::string_view("a\0b", 3)), R"("a\0b")");
}

TEST(DebugQuote, OptionalTextIsNoneOrSome) {
    EXPECT_EQ(debug_optional(std::nullopt), "None");
    EXPECT_EQ(debug_optional(std::string(R"(D:\WoW)")), R"(Some("D:\\WoW"))");
}

}  // namespace
}  // namespace tolvane
