// Where the service lives: TOLVANE_API_BASE trimmed, else the built-in origin.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/fixed_values.h"
#include "pair/api_base.h"
#include "pair/env_text.h"

namespace tolvane {
namespace {

// Written out rather than taken from DEFAULT_API_BASE: a default that lost its
// https would send the device token in the clear and still pass every other test.
const std::string SHIPPED_ORIGIN = "https://tolvane.app";

TEST(ApiBase, ShipsWithTheServicesHttpsOrigin) {
    EXPECT_EQ(DEFAULT_API_BASE, std::string_view("https://tolvane.app"));
    ::SetEnvironmentVariableW(L"TOLVANE_API_BASE", nullptr);
    EXPECT_EQ(api_base(), "https://tolvane.app");
}

TEST(ApiBase, TrimsWhiteSpaceThenTrailingSlashes) {
    struct Case {
        std::optional<std::string> value;
        std::string base;
    };
    const Case cases[] = {
        {std::nullopt, SHIPPED_ORIGIN},
        {"", SHIPPED_ORIGIN},
        {" /// \t", SHIPPED_ORIGIN},
        {"\xE3\x80\x80///\xC2\xA0", SHIPPED_ORIGIN},  // ideographic space and no-break space
        {"  http://127.0.0.1:8080///  ", "http://127.0.0.1:8080"},
        {"https://x.test/api/", "https://x.test/api"},
        {"https://x.test// \t", "https://x.test"},  // slashes before blanks: both go
        {"https://x.test/ /", "https://x.test/ "},  // slash, blank, slash: the blank stays
        {"http://plain.test", "http://plain.test"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(api_base_from(c.value), c.base) << c.value.value_or("<unset>");
    }
}

TEST(ApiBase, ReadsTheVariableAtEveryCall) {
    ::SetEnvironmentVariableW(L"TOLVANE_API_BASE", L" http://one.test/ ");
    EXPECT_EQ(api_base(), "http://one.test");
    ::SetEnvironmentVariableW(L"TOLVANE_API_BASE", L"http://two.test");
    EXPECT_EQ(api_base(), "http://two.test");
    // An unpaired surrogate is not valid Unicode: the default, not a mangled host.
    const wchar_t broken[] = {L'h', L't', 0xD800, L'x', 0};
    ::SetEnvironmentVariableW(L"TOLVANE_API_BASE", broken);
    EXPECT_EQ(api_base(), SHIPPED_ORIGIN);
    ::SetEnvironmentVariableW(L"TOLVANE_API_BASE", nullptr);
    EXPECT_EQ(api_base(), SHIPPED_ORIGIN);
}

TEST(EnvText, UnpairedSurrogatesAreNotUnicode) {
    const std::wstring valid = {L'a', 0xD83D, 0xDE00, L'b'};
    const std::wstring lone_high_at_end = {L'a', 0xD83D};
    const std::wstring lone_low = {0xDE00, L'a'};
    const std::wstring reversed = {0xDE00, 0xD83D};
    EXPECT_TRUE(is_valid_utf16(valid));
    EXPECT_TRUE(is_valid_utf16(L""));
    EXPECT_FALSE(is_valid_utf16(lone_high_at_end));
    EXPECT_FALSE(is_valid_utf16(lone_low));
    EXPECT_FALSE(is_valid_utf16(reversed));

    ::SetEnvironmentVariableW(L"TOLVANE_TEST_NAME", L"");
    EXPECT_EQ(env_unicode_text(L"TOLVANE_TEST_NAME"), std::optional<std::string>(""));
    ::SetEnvironmentVariableW(L"TOLVANE_TEST_NAME", L"PC-\u00e9");
    EXPECT_EQ(env_unicode_text(L"TOLVANE_TEST_NAME"), std::optional<std::string>("PC-\xC3\xA9"));
    ::SetEnvironmentVariableW(L"TOLVANE_TEST_NAME", lone_low.c_str());
    EXPECT_EQ(env_unicode_text(L"TOLVANE_TEST_NAME"), std::nullopt);
    ::SetEnvironmentVariableW(L"TOLVANE_TEST_NAME", nullptr);
    EXPECT_EQ(env_unicode_text(L"TOLVANE_TEST_NAME"), std::nullopt);
}

}  // namespace
}  // namespace tolvane
