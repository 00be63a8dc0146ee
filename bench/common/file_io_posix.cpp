// The native stand-in for the program's read path: read_file_in_chunks as
// src/common/file_io_win.cpp has it (the size tested first, then a buffer of
// chunk_bytes reused for every chunk, only the size's bytes read, no mapping),
// with open, fstat and read in place of CreateFileW, GetFileSizeEx and ReadFile.
// The benchmarks link this file so that the scanner, the extractor and the hash
// they time are fed exactly as in the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/file_io.h"
#include "common/utf.h"

namespace tolvane {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

Error last_error() {
    return Error{std::strerror(errno)};
}

}  // namespace

Result<void> read_file_in_chunks(const std::wstring& path, const ChunkHandler& on_chunk,
                                 std::uint64_t max_bytes, std::size_t chunk_bytes) {
    const Descriptor file(::open(utf16_to_utf8(path).c_str(), O_RDONLY));
    if (file.get() < 0)
        return last_error();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return last_error();
    if (S_ISDIR(info.st_mode))
        return Error{"is a folder"};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_bytes)
        return Error{"the file is larger than " + std::to_string(max_bytes) + " bytes"};
    std::uint64_t left = size;
    const std::size_t capacity = std::max<std::size_t>(chunk_bytes, 1);
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    while (left > 0) {
        const ssize_t read =
            ::read(file.get(), buffer.get(),
                   static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity)));
        if (read < 0)
            return last_error();
        if (read == 0)
            break;
        left -= static_cast<std::uint64_t>(read);
        if (!on_chunk(std::string_view(buffer.get(), static_cast<std::size_t>(read)), left))
            break;
    }
    return {};
}

}  // namespace tolvane
