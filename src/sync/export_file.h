#pragma once
// The export of one Tolvane.lua file and its hash, read from the file as it
// streams in through a small buffer. Pure code over read_file_in_chunks; may be
// called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/file_io.h"

namespace tolvane {

struct FileExport {
    std::string text;        // the export, to be sent as the request body as it is
    std::uint64_t hash = 0;  // its export hash
};

// Reads the file in chunks of chunk_bytes, decoding the export into its text and
// hashing it as it settles; the reading stops where the export's string ends.
// None when the file cannot be read (a read that fails midway included) or holds
// no usable export.
std::optional<FileExport> read_file_export(const std::wstring& path,
                                           std::size_t chunk_bytes = READ_CHUNK_BYTES);

}  // namespace tolvane
