/*
 * Tests the command-line parsing: parse_watch_seconds on single texts, choose_run on whole
 * argument lists, and arg_value on one option at a time. Each test runs a table of inputs against
 * expected results, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "main/command_line.h"

using namespace tolvane;

// Only ASCII digits pass, with at most one leading plus and no blanks or sign of minus. The value
// must fit in 64 bits: 18446744073709551615 parses, and one more gives nullopt.
TEST(WatchSeconds, ValidValues) {
    struct Case {
        std::wstring text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {L"0", 0},
        {L"+5", 5},
        {L"007", 7},
        {L"18446744073709551615", UINT64_MAX},
        {L"18446744073709551616", std::nullopt},
        {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L"+", std::nullopt},
        {L"-", std::nullopt},
        {L"-5", std::nullopt},
        {L"5 ", std::nullopt},
        {L" 5", std::nullopt},
        {L"abc", std::nullopt},
        {L"++5", std::nullopt},
        {L"\uff15", std::nullopt},  // fullwidth digit five
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_watch_seconds(c.text), c.value);
}

TEST(ChooseRun, CommandLineCases) {
    struct Case {
        ArgumentList args;
        bool headless;
        std::optional<std::wstring> detect_json;
        bool sync_once;
        std::optional<std::wstring> pair;
        std::optional<std::uint64_t> watch;
    };
    // A bad or missing value leaves the run not headless. An option takes the next argument as its
    // value even when that looks like an option: in "--detect-json --sync-once" the value is
    // "--sync-once", yet sync_once is still set. For a repeated option the first value wins, and
    // "--Pair" or "--pair=ABCD" are not the option.
    const Case cases[] = {
        {{L"tolvane.exe"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--root", L"D:\\Games"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--watch-seconds", L"abc"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--watch-seconds", L"-5"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--watch-seconds", L""}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--pair"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--Pair", L"x"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--pair=ABCD"}, false, {}, false, {}, {}},
        {{L"tolvane.exe", L"--watch-seconds", L"+5"}, true, {}, false, {}, 5},
        {{L"tolvane.exe", L"--detect-json", L"--sync-once"}, true, L"--sync-once", true, {}, {}},
        {{L"tolvane.exe", L"--detect-json", L"a", L"--detect-json", L"b"},
         true,
         L"a",
         false,
         {},
         {}},
        {{L"tolvane.exe", L"--pair", L"--sync-once"}, true, {}, true, L"--sync-once", {}},
        {{L"tolvane.exe", L"x", L"--sync-once"}, true, {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        const RunChoice choice = choose_run(c.args);
        EXPECT_EQ(choice.headless(), c.headless) << c.args.size();
        EXPECT_EQ(choice.detect_json, c.detect_json);
        EXPECT_EQ(choice.sync_once, c.sync_once);
        EXPECT_EQ(choice.pair_code, c.pair);
        EXPECT_EQ(choice.watch_seconds, c.watch);
    }
}

// The value is the argument after the first occurrence, even when empty. An option in last place,
// including a lone program name, has no value.
TEST(ArgValue, FirstOccurrenceAndLastArgument) {
    const ArgumentList args{L"--root", L"", L"--root", L"x", L"--last"};
    EXPECT_EQ(arg_value(args, L"--root"), L"");
    EXPECT_EQ(arg_value(args, L"--last"), std::nullopt);
    EXPECT_EQ(arg_value(args, L"--other"), std::nullopt);
    EXPECT_EQ(arg_value({L"tolvane.exe"}, L"tolvane.exe"), std::nullopt);
}
