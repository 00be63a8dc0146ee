#pragma once
// What the detection asks of the file system: a folder test and file metadata,
// both following symbolic links and junctions. No error is passed on.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// Whether the path is an existing folder once links are followed; every error
// (missing, no access, broken link) counts as not a folder.
bool is_folder(const std::wstring& path);

struct FileMetadata {
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // only meaningful with the reparse-point attribute
    std::uint64_t size = 0;
    std::uint64_t last_write_ticks = 0;  // 100 ns ticks since 1601-01-01 UTC
};

// The metadata of what the path leads to, links followed; none on any error.
std::optional<FileMetadata> file_metadata(const std::wstring& path);

}  // namespace tolvane
