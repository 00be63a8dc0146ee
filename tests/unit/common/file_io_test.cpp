#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "common/patient_move.h"
#include "common/unique_handle.h"
#include "common/win_error.h"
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

// The file system's identity of the file at path: a replaced file gets a new one.
std::uint64_t file_identity(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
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

// Rewriting what is already there would only cost the flushes of a fresh copy.
TEST(AtomicWrite, LeavesAFileThatHoldsTheSameBytesInPlace) {
    TestFolder dir;
    const std::wstring file = dir / L"upload-state.json";
    ASSERT_TRUE(write_file_atomic(file, "{\"a\": 1}").ok());
    const std::uint64_t first = file_identity(file);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(write_file_atomic(file, "{\"a\": 1}").ok());
    EXPECT_EQ(file_identity(file), first);
    // The same length with other bytes, and a prefix of the old bytes, are replaced.
    // (A fresh copy is made while the old file exists, so its identity differs.)
    for (const std::string_view other : {"{\"a\": 2}", "{\"a\""}) {
        const std::uint64_t before = file_identity(file);
        ASSERT_TRUE(write_file_atomic(file, other).ok());
        EXPECT_EQ(read_whole_file(file).value(), other);
        EXPECT_NE(file_identity(file), before) << other;
    }
    EXPECT_EQ(files_in(dir.path()), 1);
}

TEST(AtomicWrite, FailsWithTheSystemsWordsAndWritesNothingInAMissingFolder) {
    TestFolder dir;
    const Result<void> written = write_file_atomic(dir / L"missing\\file", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(files_in(dir.path()), 0);
}

// A file open in another handle cannot be replaced (under Wine even when the
// reader shares deletion, as ours do). Our own readers, a scanner or an indexer
// hold the file for moments only: the replacement waits for them. (One that
// never lets go makes it fail: see replace_failure_test.cpp.)
TEST(AtomicWrite, WaitsForAReaderThatLetsGoSoon) {
    TestFolder dir;
    const std::wstring file = dir / L"device.bin";
    ASSERT_TRUE(write_whole_file(file, "old").ok());
    UniqueFile reader(::CreateFileW(file.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    std::thread lets_go([&reader] {
        ::Sleep(100);
        reader.reset();
    });
    const Result<void> written = write_file_atomic(file, "new");
    lets_go.join();
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(read_whole_file(file).value(), "new");
    EXPECT_EQ(files_in(dir.path()), 1);
}

// A folder where the file should be refuses the move for good: the write fails
// with the move's own error at once, not after the second a holder is given (the
// bound is generous; patient_move_test.cpp shows that no attempt is repeated),
// and takes its temporary file away again.
TEST(AtomicWrite, FailsAtOnceOnAFolderAndLeavesItAsItWas) {
    TestFolder dir;
    const std::wstring folder = dir / L"config.json";
    ASSERT_TRUE(create_dir_all(folder).ok());
    ASSERT_TRUE(write_whole_file(folder + L"\\inside", "kept").ok());
    const auto start = std::chrono::steady_clock::now();
    const Result<void> written = write_file_atomic(folder, "{}");
    EXPECT_LT(std::chrono::steady_clock::now() - start, REPLACE_PATIENCE / 2);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), system_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(files_in(dir.path()), 0);
    EXPECT_EQ(read_whole_file(folder + L"\\inside").value(), "kept");
}

// What read_file_in_chunks hands over, one string per chunk.
Result<std::vector<std::string>> chunks_of(const std::wstring& file, std::uint64_t max_bytes,
                                           std::size_t chunk_bytes, std::size_t wanted = SIZE_MAX) {
    std::vector<std::string> chunks;
    Result<void> read = read_file_in_chunks(
        file,
        [&](std::string_view chunk, std::uint64_t) {
            chunks.emplace_back(chunk);
            return chunks.size() < wanted;
        },
        max_bytes, chunk_bytes);
    if (!read)
        return Error{read.error()};
    return chunks;
}

TEST(ReadInChunks, HandsOverTheFileInOrderThroughTheBuffer) {
    TestFolder dir;
    const std::wstring file = dir / L"data";
    std::string content;
    for (int i = 0; i < 20; ++i)
        content.push_back(static_cast<char>('a' + i));
    ASSERT_TRUE(write_whole_file(file, content).ok());
    const struct {
        std::size_t chunk_bytes;
        std::vector<std::string> chunks;
    } cases[] = {
        {64, {content}},                                    // longer than the file
        {20, {content}},                                    // exactly the file
        {19, {content.substr(0, 19), content.substr(19)}},  // one byte more
        {8, {content.substr(0, 8), content.substr(8, 8), content.substr(16)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chunks_of(file, UINT64_MAX, c.chunk_bytes).value(), c.chunks) << c.chunk_bytes;

    // The handler ends the reading once it has seen enough.
    EXPECT_EQ(chunks_of(file, UINT64_MAX, 8, 1).value(), std::vector<std::string>{"abcdefgh"});

    const std::wstring empty = dir / L"empty";
    ASSERT_TRUE(write_whole_file(empty, "").ok());
    EXPECT_TRUE(chunks_of(empty, UINT64_MAX, 8).value().empty());
}

TEST(ReadInChunks, RefusesALargerFileWithoutReadingIt) {
    TestFolder dir;
    const std::wstring file = dir / L"product.db";
    ASSERT_TRUE(write_whole_file(file, std::string(101, 'a')).ok());
    EXPECT_EQ(chunks_of(file, 101, 64).value().size(), 2u);
    const Result<std::vector<std::string>> refused = chunks_of(file, 100, 64);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the file is larger than 100 bytes");
    EXPECT_FALSE(chunks_of(dir.path(), UINT64_MAX, 64).ok());  // a folder is not a file
    EXPECT_FALSE(chunks_of(dir / L"missing", UINT64_MAX, 64).ok());
}

// The file is shared with its writer: while we hold it open, the writer may
// replace it, truncate it or delete it.
TEST(ReadInChunks, NeverHoldsTheFileAgainstItsWriter) {
    TestFolder dir;
    const std::wstring file = dir / L"Tolvane.lua";
    ASSERT_TRUE(write_whole_file(file, std::string(100, 'a')).ok());
    std::string seen;
    Result<void> read = read_file_in_chunks(
        file,
        [&](std::string_view chunk, std::uint64_t) {
            seen += chunk;
            if (seen.size() == 10) {
                EXPECT_TRUE(write_whole_file(file, "short").ok());  // truncates
                EXPECT_TRUE(delete_file(file).ok());
            }
            return true;
        },
        UINT64_MAX, 10);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(seen.substr(0, 10), std::string(10, 'a'));
    EXPECT_LE(seen.size(), 100u);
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
