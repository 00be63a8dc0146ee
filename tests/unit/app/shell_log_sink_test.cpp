// The shell's own lines in the program's log: one short line under "shell:",
// never the page key or a device token.
#include "main/shell_log_sink.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "core/data_dir.h"
#include "shell/shell_log.h"
#include "test_folder.h"

namespace tolvane {
namespace {

// Plain 'a's are enough: masking must not depend on the key mixing letters and digits.
const std::string KEY(64, 'a');  // the page key's form: 64 hex digits

// The "shell: " topic is added only when the message does not already start with it. CR, LF and
// tab each become one space. A run of 32 or more hex digits in either case is masked, while 31
// stay. A "tvd1_" token is masked up to the next quote or the end of the line.
TEST(ShellLogMessage, KeepsTheTopicOneLineAndNoSecret) {
    const struct {
        const char* name;
        std::string message;
        std::string logged;
    } cases[] = {
        {"as the shell writes it", "shell: task failed: boom", "shell: task failed: boom"},
        {"topic added", "task failed", "shell: task failed"},
        {"topic word elsewhere", "not shell: x", "shell: not shell: x"},
        {"line breaks", "shell: a\r\nb\tc", "shell: a  b c"},
        {"page key", "shell: bad key " + KEY + " seen", "shell: bad key [hidden] seen"},
        {"key in an address", "shell: http://127.0.0.1:5/index.html#" + KEY,
         "shell: http://127.0.0.1:5/index.html#[hidden]"},
        {"upper-case hex", "shell: " + std::string(32, 'F'), "shell: [hidden]"},
        {"short hex stays", "shell: error 0x" + std::string(31, '1'),
         "shell: error 0x" + std::string(31, '1')},
        {"device token", "shell: sent \"tvd1_Ab9-x.y\" twice", "shell: sent \"[hidden]\" twice"},
        {"token at the end", "shell: token tvd1_secret", "shell: token [hidden]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell_log_message(c.message), c.logged) << c.name;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(ShellLogMessage, LongLinesAreCutAtACharacterBoundary) {
    // The limit the program ships with, written out: the sizes below would move
    // with the constant if they were taken from it.
    constexpr std::size_t LIMIT = 300;
    EXPECT_EQ(MAX_SHELL_LOG_BYTES, LIMIT);
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"ascii", "shell: " + std::string(1000, 'x')},
        // Two-byte characters from an odd offset: the plain cut falls inside one.
        {"two-byte characters", "shell: x" + repeated("\xC3\xA9", 400)},
    };
    // A cut line is at most 300 bytes and at least 296, and it ends in "...". What precedes the
    // dots is a prefix of the message that never ends on a lead byte. For the two-byte case,
    // characters start at even offsets from 8, so keeping 297 bytes would end on the lead byte at
    // offset 296. That byte is dropped instead, giving 296 kept bytes plus dots, 299 in all.
    for (const auto& c : cases) {
        const std::string line = shell_log_message(c.message);
        EXPECT_LE(line.size(), LIMIT) << c.name;
        EXPECT_GE(line.size(), LIMIT - 4) << c.name;
        ASSERT_TRUE(line.ends_with("...")) << c.name;
        const std::string kept = line.substr(0, line.size() - 3);
        EXPECT_TRUE(c.message.starts_with(kept)) << c.name;
        EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xC3u) << c.name << ": half a character";
    }
    // A line of exactly 300 bytes is returned whole, without dots.
    const std::string fits = "shell: " + std::string(LIMIT - 7, 'y');
    EXPECT_EQ(shell_log_message(fits), fits);
}

// connect_shell_log sends shell lines into the program's log under the redirected LOCALAPPDATA.
// Each line carries its level in brackets and has the key masked. Once set_log_sink(nullptr) has
// run, nothing more is written.
TEST(ShellLogSink, ShellLinesReachTheProgramLogAtTheirLevel) {
    TestFolder appdata;
    ScopedEnv local{L"LOCALAPPDATA", appdata.path().c_str()};
    connect_shell_log();
    shell::shell_log(shell::LogLevel::Warn, "shell: event loop: " + KEY);
    shell::shell_log(shell::LogLevel::Info, "shell: page host stopped");
    shell::set_log_sink(nullptr);
    shell::shell_log(shell::LogLevel::Warn, "shell: after the sink is gone");

    const auto text = read_whole_file(log_file_path());
    ASSERT_TRUE(text) << text.error();
    const std::string& log = text.value();
    EXPECT_NE(log.find(" [WARN] shell: event loop: [hidden]\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" [INFO] shell: page host stopped\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(KEY), std::string::npos);
    EXPECT_EQ(log.find("after the sink"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
