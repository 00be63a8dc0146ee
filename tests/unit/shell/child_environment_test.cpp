// The environment a started program gets: ours, with one variable set in its
// sorted place, replacing one of the same name whatever its case.
#include "shell/child_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A block from its entries, each ended by a NUL, and one more NUL.
std::wstring block_of(const std::vector<std::wstring>& entries) {
    std::wstring block;
    for (const auto& entry : entries)
        block.append(entry).append(1, L'\0');
    return block.append(1, L'\0');
}

struct Case {
    const char* what;
    std::vector<std::wstring> given;
    std::vector<std::wstring> made;
};

const Case CASES[] = {
    {"an empty environment", {}, {L"SIZE=960x680"}},
    {"sorted in between", {L"A=1", L"Z=2"}, {L"A=1", L"SIZE=960x680", L"Z=2"}},
    {"last", {L"A=1", L"B=2"}, {L"A=1", L"B=2", L"SIZE=960x680"}},
    {"first", {L"T=1", L"Z=2"}, {L"SIZE=960x680", L"T=1", L"Z=2"}},
    {"sorted without regard to case",
     {L"path=x", L"temp=y"},
     {L"path=x", L"SIZE=960x680", L"temp=y"}},
    {"replacing the same name", {L"A=1", L"SIZE=1x1", L"Z=2"}, {L"A=1", L"SIZE=960x680", L"Z=2"}},
    {"replacing the same name in another case", {L"Size=1x1"}, {L"SIZE=960x680"}},
    {"a longer name sorts after its start",
     {L"SIZ=1", L"SIZES=2"},
     {L"SIZ=1", L"SIZE=960x680", L"SIZES=2"}},
    {"the system's hidden entries kept in front",
     {L"=C:=C:\\work", L"=ExitCode=0", L"A=1"},
     {L"=C:=C:\\work", L"=ExitCode=0", L"A=1", L"SIZE=960x680"}},
    {"values with '=' kept whole", {L"A=b=c", L"T=x=y"}, {L"A=b=c", L"SIZE=960x680", L"T=x=y"}},
};

TEST(EnvironmentBlockWith, SetsTheVariableInItsPlace) {
    for (const Case& c : CASES) {
        EXPECT_EQ(shell::environment_block_with(block_of(c.given), L"SIZE", L"960x680"),
                  block_of(c.made))
            << c.what;
    }
}

TEST(EnvironmentBlockWith, TakesABlockWithoutItsClosingNul) {
    const std::wstring given = std::wstring(L"A=1") + L'\0' + L"Z=2" + L'\0';
    EXPECT_EQ(shell::environment_block_with(given, L"SIZE", L"1x2"),
              block_of({L"A=1", L"SIZE=1x2", L"Z=2"}));
}

}  // namespace
