// Figures for taking the export out of a Tolvane.lua and hashing it, on the
// program's own path: read_file_export, the function every upload calls, built
// from the program's sources and fed by the native stand-in of
// read_file_in_chunks (bench/common/file_io_posix.cpp).
//
//   sync_bench measure FILE...   per file, in turns: read_file_export against a
//                                plain read of the same file through the same
//                                buffer that leaves the bytes unused
//   sync_bench once FILE         read_file_export once, prints the hash (timed as
//                                a whole process beside lua5.1 by compare.py)
//   sync_bench hash-only BYTES   SipHash-1-3 of BYTES zero bytes, repeated: GB/s

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../common/timing.h"
#include "common/file_io.h"
#include "common/utf.h"
#include "sync/export_file.h"
#include "sync/export_hash.h"

namespace {

volatile std::uint64_t sink;

int measure(int argc, char** argv) {
    constexpr int ROUNDS = 21;
    std::printf(
        "Native build of the program's sources; each file is read as the program reads it: "
        "through one reused %zu KiB buffer (open/read in place of ReadFile), no mapping, no "
        "allocator settings. The two commands in turns for %d rounds; the median and the "
        "fastest round of each.\n",
        tolvane::READ_CHUNK_BYTES / 1024, ROUNDS);
    for (int i = 2; i < argc; ++i) {
        const std::wstring path = tolvane::utf8_to_utf16(argv[i]);
        const std::optional<tolvane::FileExport> exported = tolvane::read_file_export(path);
        if (!exported) {
            std::fprintf(stderr, "%s: no export\n", argv[i]);
            return 1;
        }
        std::uint64_t file_bytes = 0;
        (void)tolvane::read_file_in_chunks(path, [&](std::string_view chunk, std::uint64_t) {
            file_bytes += chunk.size();
            return true;
        });
        const std::vector<bench::Times> t = bench::alternated_times(
            ROUNDS, {
                        [&] { sink = tolvane::read_file_export(path)->hash; },
                        [&] {
                            (void)tolvane::read_file_in_chunks(
                                path, [](std::string_view, std::uint64_t) { return true; });
                        },
                    });
        std::printf("%s: file %.1f MB, export %.2f MB (hash %llu)\n", argv[i], file_bytes / 1e6,
                    exported->text.size() / 1e6, static_cast<unsigned long long>(exported->hash));
        std::printf("                                                      median   fastest\n");
        std::printf("  read + extract + hash (read_file_export):         %7.2f ms %7.2f ms\n",
                    t[0].median * 1e3, t[0].fastest * 1e3);
        std::printf("  plain read through the same buffer, bytes unused: %7.2f ms %7.2f ms\n",
                    t[1].median * 1e3, t[1].fastest * 1e3);
        std::printf(
            "  read + extract + hash vs plain read: %5.2fx the time, fastest %5.2fx "
            "(goal: at most 1.5x)\n",
            t[0].median / t[1].median, t[0].fastest / t[1].fastest);
    }
    return 0;
}

int once(const char* path) {
    const std::optional<tolvane::FileExport> exported =
        tolvane::read_file_export(tolvane::utf8_to_utf16(path));
    if (!exported)
        return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(exported->hash));
    return 0;
}

int hash_only(std::size_t bytes) {
    const std::string data(bytes, '\0');
    double best = 1e30;
    for (int round = 0; round < 20; ++round)
        best = std::min(best, bench::seconds_of([&] { sink = tolvane::export_hash(data); }));
    std::printf("%.3f\n", bytes / best / 1e9);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
        return measure(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "once") == 0)
        return once(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "hash-only") == 0)
        return hash_only(std::strtoull(argv[2], nullptr, 10));
    std::fprintf(stderr, "usage: sync_bench measure FILE... | once FILE | hash-only BYTES\n");
    return 2;
}
