/*
 * Checks how a command's JSON arguments are read and answered. required_string and optional_string
 * take one key from an Invocation's parsed args and give either the value or a refusal text naming
 * the key and the command. A Resolver hands each call's answer to a sink as an ok flag with JSON
 * text. Copies of a Resolver share one answered state, so only the first answer through any copy
 * reaches the sink, and a resolver left unanswered rejects itself when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "json/json_reader.h"
#include "shell/invocation.h"

namespace {

// Builds the Invocation a handler would receive; each caller here passes valid JSON, so the parse
// result is taken without a check.
shell::Invocation invocation(std::string_view command, std::string_view args_json) {
    shell::Invocation inv;
    inv.command = std::string(command);
    inv.args = tolvane::json::parse(args_json).value();
    return inv;
}

// Every refusal has the shape "invalid args `key` for command `name`: " followed by the reason. An
// empty string counts as a value, not as a missing key.
TEST(InvocationArgs, RequiredStringRefusals) {
    struct Case {
        std::string_view args;
        std::string expected;  // the value, or the refusal text
        bool ok;
    };
    const Case cases[] = {
        {R"({"code":"AB-CD"})", "AB-CD", true},
        {R"({"code":""})", "", true},
        {R"({})",
         "invalid args `code` for command `pair_device`: command pair_device missing required key "
         "code",
         false},
        {R"({"code":5})",
         "invalid args `code` for command `pair_device`: invalid type: integer `5`, expected a "
         "string",
         false},
        {R"({"code":null})",
         "invalid args `code` for command `pair_device`: invalid type: null, expected a string",
         false},
        {R"({"code":["x"]})",
         "invalid args `code` for command `pair_device`: invalid type: sequence, expected a string",
         false},
    };
    for (const Case& c : cases) {
        const auto r = shell::required_string(invocation("pair_device", c.args), "code");
        // ASSERT stops at the first case whose outcome kind differs, so the next line never reads
        // value() from a failed result or error() from a good one.
        ASSERT_EQ(r.ok(), c.ok) << c.args;
        EXPECT_EQ(r.ok() ? r.value() : r.error(), c.expected) << c.args;
    }
}

// Null and an absent key both give an empty optional rather than a refusal; a value of the wrong
// type is still refused, with the same text shape.
TEST(InvocationArgs, OptionalStringTakesNullAndMissingAsNone) {
    auto r = shell::optional_string(invocation("set_override_path", R"({"path":null})"), "path");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value().has_value());
    r = shell::optional_string(invocation("set_override_path", R"({})"), "path");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value().has_value());
    // The raw literal's JSON escape decodes to one backslash, which matches the C++ literal
    // "D:\\x".
    r = shell::optional_string(invocation("set_override_path", R"({"path":"D:\\x"})"), "path");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), "D:\\x");
    r = shell::optional_string(invocation("set_override_path", R"({"path":true})"), "path");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `path` for command `set_override_path`: invalid type: boolean `true`, "
              "expected a string");
}

// The copy answers first, so its rejection is recorded and the original's resolve_null is dropped,
// yet answered() still reports true. The second block never answers, so the sink gets a rejection
// naming the command. The sink sees three answers in scope order, and both reject and
// resolve_string JSON-encode their text, escaping quotes and the newline.
TEST(Resolver, FirstAnswerWinsAndAnUnansweredCallIsRejected) {
    std::vector<std::pair<bool, std::string>> answers;
    auto sink = [&](bool ok, std::string json) { answers.emplace_back(ok, std::move(json)); };
    {
        shell::Resolver r("cmd", sink);
        const shell::Resolver copy = r;
        copy.reject("bad \"thing\"");
        r.resolve_null();
        EXPECT_TRUE(r.answered());
    }
    { shell::Resolver r("lost", sink); }
    {
        shell::Resolver r("s", sink);
        r.resolve_string("a\nb");
    }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], std::make_pair(false, std::string(R"("bad \"thing\"")")));
    EXPECT_EQ(answers[1], std::make_pair(false, std::string(R"("command lost gave no answer")")));
    EXPECT_EQ(answers[2], std::make_pair(true, std::string(R"("a\nb")")));
    // The command name keeps the case it was given in.
    EXPECT_EQ(shell::command_not_found_text("Pair_status"), "Command Pair_status not found");
}

}  // namespace
