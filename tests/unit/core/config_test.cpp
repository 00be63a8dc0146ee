/*
 * Tests Config's JSON reading and writing and its file load and save. config_from_json accepts an
 * object or a positional array, and every rejection message is checked verbatim with its line and
 * column. config_to_pretty_json is checked byte for byte. load_config and save_config run under a
 * temporary LOCALAPPDATA, where a missing or non-UTF-8 file gives defaults silently and broken
 * JSON gives defaults plus exactly one warning line in the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/file_io.h"
#include "core/config.h"
#include "core/data_dir.h"
#include "test_folder.h"

using namespace tolvane;

namespace {

// Sets only the three fields that appear in the written form; override_only stays at its default,
// and the tests that need it set it by hand.
Config with(std::optional<std::string> path, std::vector<std::string> drives, bool start) {
    Config c;
    c.override_path = std::move(path);
    c.skip_drives = std::move(drives);
    c.start_with_windows = start;
    return c;
}

}  // namespace

TEST(ConfigFromJson, AcceptedForms) {
    struct Case {
        std::string text;
        Config config;
    };
    // The array form maps by position (path, drives, start flag), and a shorter array such as
    // [null] leaves the later fields at their defaults. Key matching is case-sensitive, so
    // "OverridePath" is skipped as unknown instead of filling overridePath.
    const Case cases[] = {
        {"{}", Config{}},
        {"[]", Config{}},
        {" \r\n\t{} \n", Config{}},
        {R"({"overridePath":"D:\\Games","skipDrives":["d:"],"startWithWindows":true})",
         with("D:\\Games", {"d:"}, true)},
        {R"({"startWithWindows":true,"overridePath":null})", with(std::nullopt, {}, true)},
        {R"(["E:\\WoW",["x","y"]])", with("E:\\WoW", {"x", "y"}, false)},
        {R"([null])", Config{}},
        // Unknown keys are skipped, even repeated, even differing only in case.
        {R"({"OverridePath":"x","extra":{"a":[1]},"extra":2})", Config{}},
    };
    for (const Case& c : cases) {
        const Result<Config> parsed = config_from_json(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), c.config) << c.text;
    }
}

TEST(ConfigFromJson, UnreadableFiles) {
    struct Case {
        std::string text, error;
    };
    // Columns count from 1, and an empty input reports column 0. In the duplicate case the keys
    // run over columns 2-15 and 21-34, so 34 is the end of the second key. In the length case the
    // fourth element sits at column 16.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {R"({"overridePath":"a","overridePath":"b"})",
         "duplicate field `overridePath` at line 1 column 34"},
        {"null", "invalid type: null, expected struct Config at line 1 column 4"},
        {"\"x\"", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
        {"5", "invalid type: integer `5`, expected struct Config at line 1 column 1"},
        {"true", "invalid type: boolean `true`, expected struct Config at line 1 column 4"},
        {R"({"skipDrives":null,"overridePath":"x"})",
         "invalid type: null, expected a sequence at line 1 column 18"},
        {R"({"skipDrives":[1]})",
         "invalid type: integer `1`, expected a string at line 1 column 16"},
        {R"({"startWithWindows":1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 21"},
        {R"({"overridePath":5})",
         "invalid type: integer `5`, expected a string at line 1 column 17"},
        {R"([null,[],false,1])",
         "invalid length 4, expected struct Config with 3 elements at line 1 column 16"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
    };
    for (const Case& c : cases) {
        const Result<Config> parsed = config_from_json(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(ConfigWrittenForm, ExactBytes) {
    EXPECT_EQ(
        config_to_pretty_json(Config{}),
        "{\n  \"overridePath\": null,\n  \"skipDrives\": [],\n  \"startWithWindows\": false\n}");
    Config c = with("C:\\Games\\\"W\"\x01\xC3\xA9", {"d:", "E:\\"}, true);
    c.override_only = true;
    EXPECT_EQ(config_to_pretty_json(c),
              "{\n"
              "  \"overridePath\": \"C:\\\\Games\\\\\\\"W\\\"\\u0001\xC3\xA9\",\n"
              "  \"skipDrives\": [\n"
              "    \"d:\",\n"
              "    \"E:\\\\\"\n"
              "  ],\n"
              "  \"startWithWindows\": true\n"
              "}");
}

// Each test gets a fresh folder as LOCALAPPDATA, so the config and log paths land inside it.
// appdata is declared before local, and members are built in declaration order, so the folder
// exists before ScopedEnv takes its path.
class ConfigFile : public ::testing::Test {
  protected:
    TestFolder appdata;
    ScopedEnv local{L"LOCALAPPDATA", appdata.path().c_str()};

    // Gives an empty string when no log file exists, so a test can assert that nothing was logged.
    std::string log_text() {
        const Result<std::string> text = read_whole_file(log_file_path());
        return text.ok() ? text.value() : std::string();
    }
};

TEST_F(ConfigFile, SaveCreatesTheFolderAndLoadGivesTheStoredFieldsBack) {
    Config c = with("D:\\WoW", {"e"}, true);
    c.override_only = true;
    ASSERT_TRUE(save_config(c).ok());
    const Config loaded = load_config();
    EXPECT_EQ(loaded.override_path, c.override_path);
    EXPECT_EQ(loaded.skip_drives, c.skip_drives);
    EXPECT_TRUE(loaded.start_with_windows);
    // Saved as true but loaded as false, because override_only is not part of the stored form.
    EXPECT_FALSE(loaded.override_only);
    EXPECT_EQ(log_text(), "");
}

TEST_F(ConfigFile, MissingOrNonUtf8FileGivesDefaultsSilently) {
    EXPECT_EQ(load_config(), Config{});
    ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
    // The string value holds a byte that is not valid UTF-8. Unlike the broken JSON in the next
    // test, this gives defaults without any log line.
    ASSERT_TRUE(write_whole_file(config_path(), "{\"overridePath\":\"\xFF\"}").ok());
    EXPECT_EQ(load_config(), Config{});
    EXPECT_EQ(log_text(), "");
}

TEST_F(ConfigFile, BrokenFileGivesDefaultsWithOneWarnLineAndStaysOnDisk) {
    ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
    const std::string broken = R"({"overridePath":"a","skipDrives":null})";
    ASSERT_TRUE(write_whole_file(config_path(), broken).ok());
    EXPECT_EQ(load_config(), Config{});
    const std::string log = log_text();
    // Column 37 is the last character of null in the file text: the second key ends at 32, the
    // colon is 33, and null spans 34-37.
    EXPECT_NE(log.find(" [WARN] config: unreadable, using defaults: invalid type: null, expected "
                       "a sequence at line 1 column 37\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // load_config falls back to defaults without rewriting or deleting the unreadable file.
    EXPECT_EQ(read_whole_file(config_path()).value(), broken);
}
