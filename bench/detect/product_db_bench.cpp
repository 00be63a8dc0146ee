// How fast the detection reads and scans product.db, on the program's own path:
// read_product_db_candidates, the function the detection calls, built from the
// program's sources and fed by the native stand-in of read_file_in_chunks
// (bench/common/file_io_posix.cpp). Compared, in the same run and in turns, with
// the same read through the same buffer doing nothing with the bytes, and with
// the shell pipeline `strings -n 8 FILE | grep -i "world of warcraft"`.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/timing.h"
#include "common/file_io.h"
#include "common/utf.h"
#include "detect/product_db.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: product_db_bench PRODUCT_DB\n");
        return 2;
    }
    const std::wstring path = tolvane::utf8_to_utf16(argv[1]);
    std::uint64_t bytes = 0;
    int folder_tests = 0;
    const tolvane::FolderTest no_folders = [&](const std::wstring&) {
        ++folder_tests;
        return false;
    };
    // The folder test of the program asks the file system; here it answers no,
    // so every run naming a drive path costs its four tries and nothing more.
    const tolvane::Result<void> probe =
        tolvane::read_file_in_chunks(path, [&](std::string_view c, std::uint64_t) {
            bytes += c.size();
            return true;
        });
    if (!probe || bytes > tolvane::MAX_PRODUCT_DB_BYTES) {
        std::fprintf(stderr, "%s: not readable or over the limit\n", argv[1]);
        return 1;
    }
    (void)tolvane::read_product_db_candidates(path, no_folders);
    const int tests_per_pass = folder_tests;

    const std::string pipeline =
        std::string("strings -n 8 '") + argv[1] + "' | grep -i 'world of warcraft' > /dev/null";
    constexpr int ROUNDS = 15;
    const std::vector<bench::Times> t = bench::alternated_times(
        ROUNDS, {
                    [&] { (void)tolvane::read_product_db_candidates(path, no_folders); },
                    [&] {
                        (void)tolvane::read_file_in_chunks(
                            path, [](std::string_view, std::uint64_t) { return true; });
                    },
                    [&] {
                        if (std::system(pipeline.c_str()) != 0)
                            std::fprintf(stderr, "the pipeline failed\n");
                    },
                });
    const bench::Times scan = t[0], plain = t[1], strings_grep = t[2];
    std::printf("product.db: %.1f MiB, %d folder tests per scan (answered no)\n",
                static_cast<double>(bytes) / (1024.0 * 1024.0), tests_per_pass);
    std::printf(
        "Native build of the program's sources; the file is read as the program reads it: size "
        "first, then through one reused %zu KiB buffer (open/read in place of ReadFile), no "
        "mapping, no allocator settings. The three commands in turns for %d rounds; the median "
        "and the fastest round of each.\n",
        tolvane::READ_CHUNK_BYTES / 1024, ROUNDS);
    std::printf("                                                       median    fastest\n");
    std::printf("  read + scan (read_product_db_candidates):          %8.2f ms %8.2f ms\n",
                scan.median * 1e3, scan.fastest * 1e3);
    std::printf("  plain read through the same buffer, bytes unused:  %8.2f ms %8.2f ms\n",
                plain.median * 1e3, plain.fastest * 1e3);
    std::printf("  strings -n 8 FILE | grep -i 'world of warcraft':   %8.2f ms %8.2f ms\n",
                strings_grep.median * 1e3, strings_grep.fastest * 1e3);
    std::printf(
        "  read + scan vs strings | grep:  %5.1fx faster, fastest %5.1fx (goal: at least 10x)\n",
        strings_grep.median / scan.median, strings_grep.fastest / scan.fastest);
    std::printf(
        "  read + scan vs plain read:      %5.2fx the time, fastest %5.2fx (goal: at most 1.5x)\n",
        scan.median / plain.median, scan.fastest / plain.fastest);
    return 0;
}
