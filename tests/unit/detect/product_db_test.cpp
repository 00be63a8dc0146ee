// The product.db scan: printable runs that name the game, the first drive path
// of each, and the few characters of trailing noise it forgives.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/ascii.h"
#include "common/file_io.h"
#include "detect/product_db.h"
#include "temp_tree.h"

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

// The rules read literally over the whole file: split into runs, keep those
// naming the game, try the first drive pattern and three shortenings.
std::vector<std::wstring> reference_candidates(const std::string& bytes, const FolderTest& test) {
    std::vector<std::wstring> found;
    auto printable = [&](std::size_t k) {
        return static_cast<unsigned char>(bytes[k]) >= 0x20 &&
               static_cast<unsigned char>(bytes[k]) <= 0x7E;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t end = i;
        while (end < bytes.size() && printable(end))
            ++end;
        const std::string run = bytes.substr(i, end - i);
        i = end == i ? i + 1 : end;
        if (run.size() < 8 || ascii_lowercase(run).find("world of warcraft") == std::string::npos)
            continue;
        for (std::size_t d = 0; d + 2 < run.size(); ++d) {
            if (!is_ascii_alpha(run[d]) || run[d + 1] != ':' ||
                (run[d + 2] != '\\' && run[d + 2] != '/')) {
                continue;
            }
            if (auto folder = folder_from_run(run.substr(d), test))
                found.push_back(*folder);
            break;
        }
    }
    return found;
}

// Candidates and the folder tests asked, the file fed in the given chunk sizes
// (the last size repeats to the end).
std::pair<std::vector<std::wstring>, std::vector<std::wstring>> scan_in_chunks(
    const std::string& bytes, const std::vector<std::size_t>& sizes, FakeFolders fs) {
    ProductDbScanner scanner(fs.test());
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
        const std::size_t size = sizes[std::min(k, sizes.size() - 1)];
        scanner.feed(std::string_view(bytes).substr(at, size));
        at += size;
    }
    std::vector<std::wstring> found = scanner.finish();
    return {found, fs.asked};
}

// A boundary may cut a run, the phrase or a drive pattern at any byte: each of
// these files is cut once at every offset, and fed one byte at a time.
TEST(ProductDbScanner, AnyBoundaryGivesTheWholeFilesCandidates) {
    FakeFolders fs;
    fs.folders = {L"C:\\Games\\World of Warcraft", L"D:\\WoW"};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"phrase then path", "\x01World of Warcraft C:\\Games\\World of Warcraft\x02"s},
        {"path then phrase",
         "\x01"
         "D:\\WoW#@ world of warcraft\x02"
         "D:/WoW\x7f"s},
        {"path with noise", "\x00xC:/Games/World of Warcraft/#@x\x00"s},
        {"run at the file's ends", "C:\\Games\\World of Warcraft"s},
        {"two runs, one byte apart", "World of Warcraft D:\\WoW\x05World of Warcraft D:\\WoW"s},
        {"drive pattern at the run's end", "\x05World of Warcraft z:/\x05"s},
        {"only one drive pattern tried", "\x05World of Warcraft X:\\no D:\\WoW\x05"s},
        {"phrase cut by a byte", "\x05World of \x05Warcraft D:\\WoW\x05"s},
        {"no phrase", "\x05Warcraft D:\\WoW\x05"s},
    };
    for (const auto& c : cases) {
        FakeFolders whole = fs;
        const std::vector<std::wstring> expected = reference_candidates(c.bytes, whole.test());
        const std::vector<std::wstring> asked = whole.asked;
        FakeFolders held_whole = fs;
        EXPECT_EQ(product_db_candidates(c.bytes, held_whole.test()), expected) << c.name;
        EXPECT_EQ(scan_in_chunks(c.bytes, {1}, fs), std::make_pair(expected, asked))
            << c.name << ", one byte at a time";
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            EXPECT_EQ(scan_in_chunks(c.bytes, {cut, c.bytes.size()}, fs),
                      std::make_pair(expected, asked))
                << c.name << ", cut at " << cut;
        }
    }
}

TEST(ProductDbScanner, AgreesWithTheRulesReadLiterallyOnRandomFiles) {
    FakeFolders fs;
    fs.folders = {L"C:\\World of Warcraft", L"E:\\WoW", L"E:\\WoW\\_retail_"};
    const std::string pieces[] = {"World of Warcraft",
                                  "WORLD OF warcraft",
                                  "world of ",
                                  "C:\\World of Warcraft",
                                  "E:/WoW/_retail_",
                                  "E:\\WoW",
                                  "#@x",
                                  "C:",
                                  ":\\",
                                  "/",
                                  " ",
                                  "\x00",
                                  "\x7f",
                                  "\x80",
                                  "\x1f"};
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int k = static_cast<int>(rng() % 40); k > 0; --k) {
            if (rng() % 4 == 0)
                bytes.push_back(static_cast<char>(rng() % 256));
            else
                bytes += pieces[rng() % std::size(pieces)];
        }
        FakeFolders whole = fs;
        const std::vector<std::wstring> expected = reference_candidates(bytes, whole.test());
        std::vector<std::size_t> sizes;
        for (int k = 0; k < 8; ++k)
            sizes.push_back(1 + rng() % 48);
        ASSERT_EQ(scan_in_chunks(bytes, sizes, fs), std::make_pair(expected, whole.asked))
            << testing::PrintToString(bytes);
    }
}

TEST(ProductDbFile, IsReadInChunksUpToTheSizeLimit) {
    test::TempTree tree;
    FakeFolders fs;
    fs.folders = {L"C:\\World of Warcraft"};
    const std::string path = "\x00World of Warcraft C:\\World of Warcraft\x00"s;
    // The path straddles the boundaries of 4 KiB chunks.
    std::string bytes(10'000, '\x01');
    bytes.replace(4096 - 20, path.size(), path);
    const std::wstring small = tree.file(L"small.db", bytes);
    EXPECT_EQ(read_product_db_candidates(small, fs.test(), 4096),
              std::vector<std::wstring>{L"C:\\World of Warcraft"});
    EXPECT_EQ(read_product_db_candidates(small, fs.test(), 1 << 20),
              std::vector<std::wstring>{L"C:\\World of Warcraft"});
    EXPECT_TRUE(read_product_db_candidates(tree.file(L"empty.db", ""), fs.test()).empty());
    EXPECT_TRUE(read_product_db_candidates(tree.path(L"missing.db"), fs.test()).empty());

    // The limit is inclusive: a file of exactly 32 MiB is scanned to its last
    // byte, one byte more and it is not read at all. The limit is written out:
    // taken from the constant, the file would grow with it.
    constexpr std::size_t LIMIT = 32 * 1024 * 1024;
    EXPECT_EQ(MAX_PRODUCT_DB_BYTES, LIMIT);
    std::string limit(LIMIT, '\x01');
    limit.replace(limit.size() - path.size(), path.size(), path);
    EXPECT_EQ(read_product_db_candidates(tree.file(L"limit.db", limit), fs.test()),
              std::vector<std::wstring>{L"C:\\World of Warcraft"});
    limit.push_back('\x01');
    EXPECT_TRUE(read_product_db_candidates(tree.file(L"over.db", limit), fs.test()).empty());
}

}  // namespace
}  // namespace tolvane
