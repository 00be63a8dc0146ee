// How fast product.db is scanned for game folders: the scan of bytes already in
// memory, and the whole job (reading the file included) against the shell
// pipeline `strings -n 8 FILE | grep -i "world of warcraft"` on the same file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detect/product_db.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Read as the program reads it: the size first (a file over the limit is never
// read), then the whole file into one buffer of that size.
std::string read_file(const char* path) {
    std::string bytes;
    int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) <= tolvane::MAX_PRODUCT_DB_BYTES) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return bytes;
}

template <class Job>
double best_of(int rounds, Job job) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point start = Clock::now();
        job();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: product_db_bench PRODUCT_DB\n");
        return 2;
    }
    const char* path = argv[1];
    std::string bytes = read_file(path);
    const double mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    int folder_tests = 0;
    tolvane::FolderTest no_folders = [&](const std::wstring&) {
        ++folder_tests;
        return false;
    };

    std::size_t runs = 0;
    double scan = best_of(30, [&] { runs = tolvane::find_game_runs(bytes).size(); });
    double whole = best_of(10, [&] {
        std::string fresh = read_file(path);
        (void)tolvane::product_db_candidates(fresh, no_folders);
    });
    std::string pipeline =
        std::string("strings -n 8 '") + path + "' | grep -i 'world of warcraft' > /dev/null";
    double strings_grep = best_of(3, [&] {
        if (std::system(pipeline.c_str()) == -1)
            std::fprintf(stderr, "cannot run the pipeline\n");
    });

    std::printf("product.db: %.1f MiB, %zu runs naming the game, %d folder tests per pass\n", mib,
                runs, folder_tests / 10);
    std::printf("scan in memory:          %8.2f ms  %6.2f GB/s\n", scan * 1e3,
                static_cast<double>(bytes.size()) / scan / 1e9);
    std::printf("read + scan:             %8.2f ms  (GLIBC_TUNABLES=%s)\n", whole * 1e3,
                std::getenv("GLIBC_TUNABLES") ? std::getenv("GLIBC_TUNABLES") : "");
    std::printf("strings -n 8 | grep -i:  %8.2f ms\n", strings_grep * 1e3);
    std::printf("speed-up over strings | grep: %.1fx\n", strings_grep / whole);
    return 0;
}
