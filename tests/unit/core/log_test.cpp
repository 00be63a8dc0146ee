/*
 * Tests the logger under a temporary LOCALAPPDATA. It covers the line format and creation of the
 * folders on first write, and rotation into a single .1 generation once the file is above
 * MAX_LOG_BYTES. It also checks that concurrent writers never split lines and that an unusable
 * data folder does not fail the caller. The last test shows how app_data_dir and log_file_path
 * follow LOCALAPPDATA.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "test_folder.h"

using namespace tolvane;

class Log : public ::testing::Test {
  protected:
    TestFolder appdata;
    ScopedEnv local{L"LOCALAPPDATA", appdata.path().c_str()};

    // Splits a file into lines without their newlines. A missing file gives an empty vector.
    std::vector<std::string> lines(const std::wstring& path) {
        const Result<std::string> text = read_whole_file(path);
        std::vector<std::string> out;
        if (!text)
            return out;
        std::istringstream in(text.value());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

TEST_F(Log, FirstLineCreatesTheFoldersAndHasTheFixedFormat) {
    log_info("Tolvane desktop 0.1.0 starting");
    // The embedded newline is written as it is, so this message takes two file lines and only the
    // first carries the stamp and level; that is why three lines are expected.
    log_warn("pair: two\nlines");
    const auto got = lines(log_file_path());
    ASSERT_EQ(got.size(), 3u);
    const std::regex line(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{4} \[(INFO|WARN)\] .*)");
    EXPECT_TRUE(std::regex_match(got[0], line)) << got[0];
    EXPECT_NE(got[0].find(" [INFO] Tolvane desktop 0.1.0 starting"), std::string::npos);
    EXPECT_NE(got[1].find(" [WARN] pair: two"), std::string::npos);
    EXPECT_EQ(got[2], "lines");
}

TEST_F(Log, RotatesOnlyAboveFiveMillionBytesAndReplacesTheOlderGeneration) {
    // The limit the program ships with, written out: the sizes below would move
    // with the constant if they were taken from it.
    constexpr std::uint64_t LIMIT = 5'000'000;
    EXPECT_EQ(MAX_LOG_BYTES, LIMIT);
    const std::wstring path = log_file_path();
    const std::wstring rotated = path + L".1";
    ASSERT_TRUE(create_dir_all(app_data_dir() + L"\\logs").ok());
    ASSERT_TRUE(write_whole_file(rotated, "old generation").ok());

    // At exactly LIMIT bytes the file is not rotated: the line is appended and the file grows past
    // the limit.
    ASSERT_TRUE(write_whole_file(path, std::string(LIMIT, 'a')).ok());
    log_info("stays");
    EXPECT_EQ(read_whole_file(rotated).value(), "old generation");
    EXPECT_GT(file_size_following_links(path).value(), LIMIT);

    // At LIMIT + 1 bytes the next write moves the whole file to .1, replacing the older generation
    // there, and starts a fresh file holding only the new line.
    ASSERT_TRUE(write_whole_file(path, std::string(LIMIT + 1, 'b')).ok());
    log_info("after rotation");
    EXPECT_EQ(file_size_following_links(rotated).value(), LIMIT + 1);
    const auto fresh = lines(path);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].find("[INFO] after rotation"), std::string::npos);
}

TEST_F(Log, TwentyThreadsGiveTwentyWholeLines) {
    std::vector<std::thread> threads;
    // Each thread writes one line over 500 characters long. The seen flags catch a lost or doubled
    // line, and the regex plus the count of 20 catch a line split or interleaved with another.
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back(
            [i] { log_info("thread " + std::to_string(i) + std::string(500, 'x')); });
    }
    for (auto& t : threads)
        t.join();
    const auto got = lines(log_file_path());
    ASSERT_EQ(got.size(), 20u);
    std::vector<bool> seen(20);
    const std::regex line(R"(.* \[INFO\] thread (\d+)x{500})");
    for (const auto& l : got) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        seen[std::stoi(m[1])] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 20);
}

TEST(LogFailures, AnUncreatableDataFolderCostsTheCallerNothing) {
    ScopedEnv local{L"LOCALAPPDATA", L"Q:\\no\\such\\drive"};
    // The drive is assumed not to exist; the test passes as long as the call returns.
    log_info("lost");  // must neither throw nor hang
    SUCCEED();
}

// The value is read again at every call. An empty value gives the bare relative name, and an unset
// one falls back to the temp path, which GetTempPathW returns with a trailing backslash, so the
// name is appended directly.
TEST(DataDir, FollowsLocalAppDataAtEveryCall) {
    {
        ScopedEnv local{L"LOCALAPPDATA", L"C:\\Users\\A\\AppData\\Local"};
        EXPECT_EQ(app_data_dir(), L"C:\\Users\\A\\AppData\\Local\\Tolvane");
        EXPECT_EQ(log_file_path(), L"C:\\Users\\A\\AppData\\Local\\Tolvane\\logs\\tolvane.log");
    }
    {
        ScopedEnv local{L"LOCALAPPDATA", L""};
        EXPECT_EQ(app_data_dir(), L"Tolvane");
    }
    {
        ScopedEnv local{L"LOCALAPPDATA", nullptr};
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        EXPECT_EQ(app_data_dir(), std::wstring(temp) + L"Tolvane");
    }
}
