/*
 * Round-trips each argument through quote_argument and the system's CommandLineToArgvW. The split
 * must give exactly the program name and the original argument, including empty strings, blanks,
 * embedded quotes, and backslashes at the end or before a quote.
 */
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "common/argument_quote.h"

using namespace tolvane;

TEST(QuoteArgument, TheSystemSplitsTheLineBackIntoTheSameArguments) {
    const std::wstring arguments[] = {
        L"plain",
        L"",
        L"with blank",
        L"https://tolvane.app/dashboard?a=1&b=2",
        L"C:\\Program Files\\Edge\\msedge.exe",
        L"ends with backslash\\",
        L"quote\"inside",
        L"backslashes\\\\\"then quote",
        L"--app=http://127.0.0.1:5/index.html#key",
    };
    for (const std::wstring& argument : arguments) {
        const std::wstring line = L"program.exe " + quote_argument(argument);
        int count = 0;
        // The returned array must be released with LocalFree, as done after the comparison.
        wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(std::wstring(split[1]), argument);
        ::LocalFree(split);
    }
}
