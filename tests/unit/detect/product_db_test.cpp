// The product.db scan: printable runs that name the game, the first drive path
// of each, and the few characters of trailing noise it forgives.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/ascii.h"
#include "detect/product_db.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

// A folder test that knows a fixed set of folders and records what it was asked.
struct FakeFolders {
    std::set<std::wstring> folders;
    std::vector<std::wstring> asked;
    FolderTest test() {
        return [this](const std::wstring& p) {
            asked.push_back(p);
            return folders.count(p) > 0;
        };
    }
};

std::vector<std::string> run_texts(std::string_view bytes) {
    std::vector<std::string> texts;
    for (const PrintableRun& run : find_game_runs(bytes)) {
        texts.emplace_back(bytes.substr(run.begin, run.end - run.begin));
    }
    return texts;
}

TEST(ProductDbRuns, OnlyRunsNamingTheGameInAnyCase) {
    std::string bytes =
        "\x01short\x02"
        "C:\\World of Warcraft\x00"
        "wORLD OF wARCRAFT x\x7F"
        "World of Warcraf\x1F"
        "orld of warcraft\x80"
        "World  of Warcraft\xFF"s +
        "tail World of Warcraft";
    EXPECT_EQ(run_texts(bytes),
              (std::vector<std::string>{"C:\\World of Warcraft", "wORLD OF wARCRAFT x",
                                        "tail World of Warcraft"}));
    // A run that names the game twice is one run.
    EXPECT_EQ(run_texts("\n world of warcraft, World of Warcraft \n"s),
              (std::vector<std::string>{" world of warcraft, World of Warcraft "}));
    EXPECT_TRUE(run_texts("").empty());
    EXPECT_TRUE(run_texts("world of warcraf").empty());
}

// The fast search looks at sixteen positions at a time; compare it with a plain
// byte-by-byte reading on noise salted with the phrase at every alignment,
// against the ends of the buffer and across every run boundary.
TEST(ProductDbRuns, MatchesAPlainReadingOnNoise) {
    std::mt19937 rng(12345);
    const std::string phrases[] = {"world of warcraft", "WORLD OF WARCRAFT", "World of Warcraft",
                                   "World of Warcraf",  "Vorld of warcraft", "World of warcrafT"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes(rng() % 400, '\0');
        for (char& b : bytes) {
            unsigned r = rng() % 8;
            b = static_cast<char>(r < 5 ? 0x20 + rng() % 95 : rng() % 256);  // mostly printable
        }
        for (int k = rng() % 6; k > 0; --k) {
            const std::string& p = phrases[rng() % std::size(phrases)];
            if (bytes.size() >= p.size())
                bytes.replace(rng() % (bytes.size() - p.size() + 1), p.size(), p);
        }
        std::vector<std::string> expected;
        std::size_t i = 0;
        while (i < bytes.size()) {
            auto printable = [&](std::size_t k) {
                return static_cast<unsigned char>(bytes[k]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[k]) <= 0x7E;
            };
            if (!printable(i)) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < bytes.size() && printable(end))
                ++end;
            std::string run = bytes.substr(i, end - i);
            if (ascii_lowercase(run).find("world of warcraft") != std::string::npos)
                expected.push_back(run);
            i = end;
        }
        ASSERT_EQ(run_texts(bytes), expected) << "round " << round;
    }
}

TEST(ProductDbCandidates, FirstDrivePathOfEachRun) {
    FakeFolders fs;
    fs.folders = {L"C:\\Games\\World of Warcraft", L"D:\\World of Warcraft", L"E:\\WoW"};
    std::string bytes =
        "\x05"
        "xxC:/Games/World of Warcraft/\x00"  // solidi, trailing separator
        "\x05"
        "C:\\Games\\World of Warcraft#@x\x00"  // three characters of noise
        "\x05"
        "C:\\Games\\World of Warcraft#@xy\x00"  // four: nothing
        "\x05"
        "World of Warcraft at D:\\World of Warcraft or E:\\WoW\x00"s;
    std::vector<std::wstring> found = product_db_candidates(bytes, fs.test());
    EXPECT_EQ(found, (std::vector<std::wstring>{L"C:\\Games\\World of Warcraft",
                                                L"C:\\Games\\World of Warcraft"}));
    // The fourth run's first path "D:\World of Warcraft or E:\WoW" and three
    // shortenings are tried; E:\WoW never is.
    std::vector<std::wstring> last(fs.asked.end() - 4, fs.asked.end());
    EXPECT_EQ(last, (std::vector<std::wstring>{
                        L"D:\\World of Warcraft or E:\\WoW", L"D:\\World of Warcraft or E:\\Wo",
                        L"D:\\World of Warcraft or E:\\W", L"D:\\World of Warcraft or E:"}));
}

TEST(ProductDbCandidates, RunsWithoutADrivePatternCostNothing) {
    FakeFolders fs;
    std::string bytes = "World of Warcraft C: \\x 1:\\y :\\ C:"s;
    EXPECT_TRUE(product_db_candidates(bytes, fs.test()).empty());
    EXPECT_TRUE(fs.asked.empty());
    // A drive pattern at the very end of a run still counts.
    EXPECT_EQ(folder_from_run("World of Warcraft z:/", fs.test()), std::nullopt);
    EXPECT_EQ(fs.asked, (std::vector<std::wstring>{L"z:", L"z:", L"z"}));
}

}  // namespace
}  // namespace tolvane
