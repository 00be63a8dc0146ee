#pragma once
// Whole-file reads and writes, folder creation. Paths are the system's UTF-16.
// Errors carry the system's own description.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvane {

// Reads the whole file. Fails on a missing file, no access, a folder.
Result<std::string> read_whole_file(const std::wstring& path);

// Reads the whole file only when it is at most max_bytes long; a larger file is
// not read into memory at all and gives an error.
Result<std::string> read_whole_file_limited(const std::wstring& path, std::uint64_t max_bytes);

// Creates or truncates the file and writes the bytes (no temporary file).
Result<void> write_whole_file(const std::wstring& path, std::string_view bytes);

// Writes the bytes to a temporary file in the same folder (named by
// atomic_temp_name) and then moves it over the target (replace-existing,
// write-through), so that a crash or a full disk never leaves the target cut
// short: it holds either its old or its new content.
Result<void> write_file_atomic(const std::wstring& path, std::string_view bytes);

// Creates the folder and every missing parent; an existing folder is no error.
Result<void> create_dir_all(const std::wstring& path);

// The names of the files (not folders) directly in the folder, in the system's
// order; an error when the folder cannot be listed.
Result<std::vector<std::wstring>> list_file_names(const std::wstring& folder);

// Deletes a file; the outcome is reported, callers may ignore it.
Result<void> delete_file(const std::wstring& path);

// Size of the file, following links; none when it cannot be read.
std::optional<std::uint64_t> file_size_following_links(const std::wstring& path);

}  // namespace tolvane
