#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json_reader.h"
#include "main/open_url.h"
#include "main/page_commands.h"
#include "test_folder.h"

namespace tolvane {
namespace {

struct Answer {
    bool called = false;
    bool ok = false;
    std::string json;
};

// Runs the dispatcher on one call without an application: only calls that are
// refused or unknown may come this far, since those must not reach the shell.
bool dispatch(const std::string& command, const std::string& args_json, Answer& answer) {
    auto args = json::parse(args_json);
    EXPECT_TRUE(args.ok());
    shell::Invocation inv{command, std::move(args).value(), "main",
                          shell::Resolver(command, [&answer](bool ok, std::string json) {
                              answer = {true, ok, std::move(json)};
                          })};
    const bool handled = invoke_handler(shell::AppHandle(nullptr), inv);
    if (!handled) {
        EXPECT_FALSE(inv.resolver.answered()) << command;
    }
    return handled;
}

TEST(CommandDispatch, MalformedArgumentsAreRefusedBeforeTheCommandRuns) {
    const struct {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"pair_device", "{}",
         "invalid args `code` for command `pair_device`: command pair_device missing required "
         "key code"},
        {"pair_device", R"({"code":null})",
         "invalid args `code` for command `pair_device`: invalid type: null, expected a string"},
        {"pair_device", R"({"code":1234})",
         "invalid args `code` for command `pair_device`: invalid type: integer `1234`, expected "
         "a string"},
        {"set_override_path", R"({"path":["C:\\WoW"]})",
         "invalid args `path` for command `set_override_path`: invalid type: sequence, expected a "
         "string"},
    };
    for (const auto& c : cases) {
        Answer answer;
        EXPECT_TRUE(dispatch(c.command, c.args, answer)) << c.command << ' ' << c.args;
        ASSERT_TRUE(answer.called) << c.command << ' ' << c.args;
        EXPECT_FALSE(answer.ok);
        auto text = json::parse(answer.json);
        ASSERT_TRUE(text.ok()) << answer.json;
        EXPECT_EQ(text.value().text, c.error);
    }
}

TEST(CommandDispatch, NamesMatchExactlyOrAreLeftToTheShell) {
    for (const char* name : {"Detect_installs", "DETECT_INSTALLS", "detect_installs ", " log_path",
                             "log_pat", "log_paths", "", "open", "state"}) {
        Answer answer;
        EXPECT_FALSE(dispatch(name, "{}", answer)) << '"' << name << '"';
    }
}

// The dashboard is the service's own page: an API base moved elsewhere (a test
// service, a proxy) never decides where the user is sent.
TEST(OpenDashboard, AimsAtTheBuiltInOriginWhateverTheApiBase) {
    ScopedEnv base{L"TOLVANE_API_BASE", L"http://127.0.0.1:9"};
    EXPECT_EQ(dashboard_address(), "https://tolvane.app/dashboard");
}

}  // namespace
}  // namespace tolvane
