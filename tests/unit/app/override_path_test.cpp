/*
 * Tests set_override_path inside a temporary data folder. Each test saves a config, calls the
 * command with a fresh AppState, then reads config.json and the logged lines back. The tests cover
 * a refused folder, clearing, storing a trimmed path that also starts the watcher, and settings
 * that cannot be parsed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/file_io.h"
#include "common/utf.h"
#include "core/config.h"
#include "core/data_dir.h"
#include "main/app_state.h"
#include "main/page_commands.h"
#include "temp_data_dir.h"
#include "test_folder.h"

namespace tolvane {
namespace {

// Gives nullopt when config.json is absent; a file that does not parse fails the test and also
// gives nullopt.
std::optional<Config> saved_config() {
    auto text = read_whole_file(config_path());
    if (!text)
        return std::nullopt;
    auto config = config_from_json(text.value());
    EXPECT_TRUE(config.ok()) << text.value();
    return config ? std::optional<Config>(config.value()) : std::nullopt;
}

void save(const Config& config) {
    ASSERT_TRUE(save_config(config).ok());
}

// True if any INFO line reports the override path, whatever value it names.
bool logged_override(const TempDataDir& data) {
    const auto lines = data.log_messages("INFO");
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("config: override path = ");
    });
}

// A game root with a retail folder that has Interface and one account file.
void make_game(const TestFolder& root) {
    for (const wchar_t* folder :
         {L"_retail_", L"_retail_\\Interface", L"_retail_\\WTF", L"_retail_\\WTF\\Account",
          L"_retail_\\WTF\\Account\\ACC1", L"_retail_\\WTF\\Account\\ACC1\\SavedVariables"}) {
        ASSERT_TRUE(create_dir_all(root / folder).ok());
    }
}

TEST(SetOverridePath, RefusedFolderChangesNothing) {
    TempDataDir data;
    TestFolder empty;
    Config before;
    before.override_path = "X:\\old";
    save(before);
    AppState state;

    // An empty folder holds no game, so the command refuses it and must leave the saved config,
    // the log and the watcher as they were.
    auto report = set_override_path(utf16_to_utf8(empty.path()), state);

    ASSERT_FALSE(report.ok());
    EXPECT_TRUE(report.error().starts_with("No WoW game folders")) << report.error();
    EXPECT_EQ(saved_config(), before);
    EXPECT_FALSE(logged_override(data));
    EXPECT_FALSE(state.watcher.has_value());
}

TEST(SetOverridePath, NullOrBlankClearsTheOverrideAndKeepsTheRest) {
    // All three must clear the override; the third holds ASCII blanks around a multi-byte
    // character, so blanks beyond ASCII count too.
    const std::optional<std::string> clearing[] = {std::nullopt, std::string(),
                                                   std::string(" \t\xe3\x80\x80\n")};
    for (const auto& path : clearing) {
        TempDataDir data;
        Config before;
        before.override_path = "X:\\old";
        before.skip_drives = {"D"};
        save(before);
        AppState state;

        auto report = set_override_path(path, state);

        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_EQ(report.value().override_path, std::nullopt);
        // Only the override goes; skip_drives "D" must survive the save.
        Config expected = before;
        expected.override_path.reset();
        EXPECT_EQ(saved_config(), expected);
        const auto lines = data.log_messages("INFO");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "config: override path = None"),
                  lines.end());
    }
}

TEST(SetOverridePath, StoresTheFolderAsTypedLessSurroundingBlanks) {
    TempDataDir data;
    TestFolder game;
    make_game(game);
    AppState state;
    // Inner blanks and the trailing separator stay; the blanks around go.
    const std::string typed = utf16_to_utf8(game / L"_retail_") + "\\";
    std::string logged_form;
    for (char c : typed) {
        logged_form += c;
        if (c == '\\')
            logged_form += '\\';
    }

    auto report = set_override_path(" \t" + typed + "  ", state);

    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report.value().override_path, typed);
    // The one install is the retail folder built by make_game.
    EXPECT_EQ(report.value().installs.size(), 1u);
    ASSERT_TRUE(saved_config().has_value());
    EXPECT_EQ(saved_config()->override_path, typed);
    const auto lines = data.log_messages("INFO");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "config: override path = Some(\"" + logged_form + "\")"),
              lines.end());
    // The watcher now watches the new folder.
    EXPECT_TRUE(state.watcher.has_value());
}

TEST(SetOverridePath, UnreadableSettingsAreRewrittenFromTheDefaults) {
    TempDataDir data;
    ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
    // The text is cut off mid-object; the command warns, then saves a default Config, which drops
    // the "D" in skipDrives.
    ASSERT_TRUE(write_whole_file(config_path(), R"({"skipDrives":["D"],)").ok());
    AppState state;

    auto report = set_override_path(std::nullopt, state);

    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(saved_config(), Config{});
    const auto warnings = data.log_messages("WARN");
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings.front().starts_with("config: unreadable, using defaults: "));
}

}  // namespace
}  // namespace tolvane
