// Figures for taking the export out of a Tolvane.lua and hashing it.
//
//   sync_bench measure FILE...   per file, with the file already in memory:
//                                extraction plus hash in GB/s of file bytes,
//                                and SipHash-1-3 alone in GB/s of export bytes
//   sync_bench once FILE         maps the file, extracts and hashes once and
//                                prints the hash (timed as a whole process)
//   sync_bench hash-only BYTES   SipHash-1-3 of BYTES zero bytes, repeated: GB/s

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sync/export_extract.h"
#include "sync/export_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        std::exit(1);
    }
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

// Runs the work until at least min_seconds have passed (and at least 3 times);
// the best round's time in seconds.
template <class Work>
double best_seconds(Work&& work, double min_seconds = 1.0) {
    double best = 1e30;
    const auto start = Clock::now();
    for (int round = 0;; ++round) {
        const auto t0 = Clock::now();
        work();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < best)
            best = s;
        if (round >= 2 && std::chrono::duration<double>(Clock::now() - start).count() > min_seconds)
            return best;
    }
}

volatile std::uint64_t sink;

int measure(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const std::string file = read_file(argv[i]);
        const std::optional<std::string> exported = tolvane::extract_export(file);
        if (!exported) {
            std::fprintf(stderr, "%s: no export\n", argv[i]);
            return 1;
        }
        const double both = best_seconds([&] {
            const auto e = tolvane::extract_export(file);
            sink = tolvane::export_hash(*e);
        });
        const double hash = best_seconds([&] { sink = tolvane::export_hash(*exported); });
        std::printf("%s: file %.1f MB, export %.2f MB (hash %llu)\n", argv[i], file.size() / 1e6,
                    exported->size() / 1e6,
                    static_cast<unsigned long long>(tolvane::export_hash(*exported)));
        std::printf("  extraction + hash, file in memory: %7.2f ms  %6.2f GB/s of file bytes\n",
                    both * 1e3, file.size() / both / 1e9);
        std::printf("  SipHash-1-3 of the export alone:   %7.2f ms  %6.2f GB/s\n", hash * 1e3,
                    (exported->size() + 1) / hash / 1e9);
    }
    return 0;
}

// As the program does it, the export is decoded inside the file's bytes. Those
// are mapped with their pages filled in at once, sharing the system's cached
// copy, and made writable afterwards, so only the pages the decoding rewrites
// are copied: reading into a fresh buffer would first fault in and zero
// thousands of new pages (on a virtual machine, slower than all the work).
int once(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        std::perror(path);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED || ::mprotect(mapped, size, PROT_READ | PROT_WRITE) != 0) {
        std::perror(path);
        return 1;
    }
    std::string spill;
    const std::optional<std::string_view> exported =
        tolvane::extract_export_in_place(std::span<char>(static_cast<char*>(mapped), size), spill);
    if (!exported)
        return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(tolvane::export_hash(*exported)));
    return 0;
}

int hash_only(std::size_t bytes) {
    const std::string data(bytes, '\0');
    const double s = best_seconds([&] { sink = tolvane::siphash13(0, 0, data); });
    std::printf("%.3f\n", bytes / s / 1e9);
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
