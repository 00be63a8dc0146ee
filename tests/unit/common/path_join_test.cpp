/*
 * Runs join_path over a table of bases and names: one backslash goes between them, except after a
 * base that already ends in a slash or backslash, after a bare drive such as D:, or when the base
 * is empty.
 */
#include <gtest/gtest.h>

#include "common/path_join.h"

using namespace tolvane;

TEST(JoinPath, PutsOneSeparatorExceptAfterSeparatorsAndBareDrives) {
    struct Case {
        std::wstring base, name, out;
    };
    const Case cases[] = {
        {L"C:\\Games", L"_retail_", L"C:\\Games\\_retail_"},
        {L"C:\\", L"Games", L"C:\\Games"},
        {L"C:/Games/", L"x", L"C:/Games/x"},
        {L"D:", L"_retail_", L"D:_retail_"},
        {L"\\\\server\\share", L"x", L"\\\\server\\share\\x"},
        {L"", L"x", L"x"},
        {L"Tolvane", L"logs", L"Tolvane\\logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.base) + " + " + testing::PrintToString(c.name));
        EXPECT_EQ(join_path(c.base, c.name), c.out);
    }
}
