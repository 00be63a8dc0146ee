#pragma once
// File reads and writes, folder creation. Paths are the system's UTF-16. Errors
// carry the system's own description. Every function may be called from any
// thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvane {

// Reads the whole file into memory: for our own small files. Fails on a missing
// file, no access, a folder.
Result<std::string> read_whole_file(const std::wstring& path);

// The buffer size of read_file_in_chunks: large enough that the calls into the
// system cost nothing beside the bytes, small enough to stay in the cache while
// the chunk is looked at.
inline constexpr std::size_t READ_CHUNK_BYTES = 256 * 1024;

// Takes one chunk of the file (never empty, in file order) and the count of bytes
// after it by the size the file had when the reading began (a hint for buffers:
// the file may change meanwhile); returns false once it has seen enough, which
// ends the reading.
using ChunkHandler = std::function<bool(std::string_view chunk, std::uint64_t bytes_after)>;

// Reads the file from start to end through one buffer of chunk_bytes that is
// reused for every chunk, so that a file of any size costs that buffer and no
// more: files of the game and of other programs are tens of megabytes, and on a
// virtual machine every fresh page of a whole-file buffer costs a page fault.
// The file is opened sharing read, write and delete and is never mapped, so its
// writer may replace, truncate or delete it meanwhile; the chunks are then what
// was read. A file larger than max_bytes fails before any byte is read. Fails on
// a missing file, no access, a folder, a read error (after the chunks before it).
Result<void> read_file_in_chunks(const std::wstring& path, const ChunkHandler& on_chunk,
                                 std::uint64_t max_bytes = UINT64_MAX,
                                 std::size_t chunk_bytes = READ_CHUNK_BYTES);

// Creates or truncates the file and writes the bytes (no temporary file).
Result<void> write_whole_file(const std::wstring& path, std::string_view bytes);

// Writes the bytes to a temporary file in the same folder (named by
// atomic_temp_name) and then moves it over the target (replace-existing,
// write-through), so that a crash or a full disk never leaves the target cut
// short: it holds either its old or its new content. A target that already
// holds exactly these bytes is left as it is, unwritten. A target that another
// handle holds open is waited for, up to about a second by the clock, before it
// fails; a folder in the target's place fails at once (see patient_move.h).
Result<void> write_file_atomic(const std::wstring& path, std::string_view bytes);

// Creates the folder and every missing parent; an existing folder is no error.
Result<void> create_dir_all(const std::wstring& path);

// The names of the files (not folders) directly in the folder, in the system's
// order; an error when the folder cannot be listed.
Result<std::vector<std::wstring>> list_file_names(const std::wstring& folder);

// Deletes a file; the outcome is reported, callers may ignore it.
Result<void> delete_file(const std::wstring& path);

// Appends the bytes to the file, creating it when missing. The file is opened
// for appending only and shared for reading, writing and deletion, so another
// process (or a user with an editor) can read, rotate or delete it meanwhile;
// it is closed again before returning.
Result<void> append_to_file(const std::wstring& path, std::string_view bytes);

// Renames a file, replacing an existing target.
Result<void> move_file_replacing(const std::wstring& from, const std::wstring& to);

// Size of the file, following links; none when it cannot be read.
std::optional<std::uint64_t> file_size_following_links(const std::wstring& path);

}  // namespace tolvane
