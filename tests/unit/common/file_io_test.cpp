#include <gtest/gtest.h>

#include "common/file_io.h"
#include "test_folder.h"

using namespace tolvane;

namespace {

int files_in(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    int count = 0;
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return count;
}

}  // namespace

TEST(AtomicWrite, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    TestFolder dir;
    const std::wstring file = dir / L"config.json";
    ASSERT_TRUE(write_whole_file(file, std::string(10000, 'x')).ok());
    ASSERT_TRUE(write_file_atomic(file, "{}").ok());
    EXPECT_EQ(read_whole_file(file).value(), "{}");
    EXPECT_EQ(files_in(dir.path()), 1);
}

TEST(AtomicWrite, FailsWithTheSystemsWordsAndWritesNothingInAMissingFolder) {
    TestFolder dir;
    const Result<void> written = write_file_atomic(dir / L"missing\\file", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(files_in(dir.path()), 0);
}

TEST(ReadLimited, RefusesALargerFileWithoutReadingIt) {
    TestFolder dir;
    const std::wstring file = dir / L"product.db";
    ASSERT_TRUE(write_whole_file(file, std::string(101, 'a')).ok());
    EXPECT_TRUE(read_whole_file_limited(file, 101).ok());
    EXPECT_FALSE(read_whole_file_limited(file, 100).ok());
    EXPECT_FALSE(read_whole_file(dir.path()).ok());  // a folder is not a file
}

TEST(CreateDirAll, MakesEveryMissingParentAndAcceptsExistingFolders) {
    TestFolder dir;
    const std::wstring deep = dir / L"a\\b\\c";
    ASSERT_TRUE(create_dir_all(deep).ok());
    EXPECT_TRUE(create_dir_all(deep).ok());
    EXPECT_TRUE(write_whole_file(deep + L"\\f", "1").ok());
    ASSERT_TRUE(write_whole_file(dir / L"file", "1").ok());
    EXPECT_FALSE(create_dir_all(dir / L"file\\sub").ok());
}
