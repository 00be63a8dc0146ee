/*
 * Tests the JSON reader against a folder of sample documents and against hand-written cases. The
 * folder's files are grouped by their name prefix: those starting "y_" must be accepted, "n_"
 * refused, and "i_" only have to be read without crashing. The hand-written cases pin the exact
 * error texts, the keeping of repeated keys and of numbers as written, and which number texts
 * `as_u64` turns into integers.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/utf.h"
#include "json/json_reader.h"

using namespace tolvane;

namespace {

// Lists the bare file names in the suite folder that match the prefix. A pattern with no matches
// gives an empty list, which the tests' minimum-count asserts then report as a missing corpus.
std::vector<std::wstring> suite_files(const wchar_t* prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const std::wstring pattern = std::wstring(JSON_SUITE_DIR) + L"\\" + prefix + L"*.json";
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::string read_case(const std::wstring& name) {
    return read_whole_file(std::wstring(JSON_SUITE_DIR) + L"\\" + name).value();
}

}  // namespace

TEST(JsonSuite, AcceptsEveryValidDocument) {
    const auto names = suite_files(L"y_");
    // A missing or empty folder would make the loop below pass with nothing checked, so a minimum
    // file count is required first.
    ASSERT_GT(names.size(), 50u) << "corpus not found";
    for (const auto& name : names) {
        EXPECT_TRUE(json::parse(read_case(name)).ok()) << utf16_to_utf8(name);
    }
}

TEST(JsonSuite, RefusesEveryInvalidDocumentWithoutCrashing) {
    const auto names = suite_files(L"n_");
    ASSERT_GT(names.size(), 100u) << "corpus not found";
    for (const auto& name : names) {
        const auto parsed = json::parse(read_case(name));
        EXPECT_FALSE(parsed.ok()) << utf16_to_utf8(name);
    }
    // For "i_" files either outcome is allowed, so the result is discarded and only a crash fails
    // the test.
    for (const auto& name : suite_files(L"i_"))
        (void)json::parse(read_case(name));
}

TEST(JsonReader, ErrorsNameWhatAndWhere) {
    struct Case {
        std::string text, error;
    };
    // Columns count from 1 at the offending character, with 0 for empty input. Here a byte-order
    // mark is not skipped: it fails at column 1. Of 200 nested brackets, the one at column 129 is
    // the first refused.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"[1,\n 2", "EOF while parsing a list at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const Case& c : cases) {
        const auto parsed = json::parse(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(JsonReader, KeepsRepeatedKeysNumbersAsWrittenAndUnescapes) {
    const auto parsed = json::parse(R"({"a":1,"a":"\u00e9\ud83d\ude00\n","n":-0.5e3})");
    ASSERT_TRUE(parsed.ok());
    const json::Value& v = parsed.value();
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].key, "a");
    EXPECT_EQ(v.members[1].key, "a");
    EXPECT_EQ(v.members[1].value.text, "\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(v.members[2].value.text, "-0.5e3");
    // The reader keeps both "a" members in order, and `find` returns the first one.
    EXPECT_EQ(v.find("a")->text, "1");
}

TEST(JsonValue, PlainUnsignedIntegersOnly) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"\"1\"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case parses, so `value()` is taken directly. Only unsigned digit strings that fit
        // in 64 bits convert; a sign, fraction, exponent or string gives nothing.
        EXPECT_EQ(json::parse(c.text).value().as_u64(), c.value) << c.text;
    }
}
