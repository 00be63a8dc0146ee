/*
 * Streams the file through an ExportExtractor that decodes the export into result.text, and feeds
 * the hasher each newly settled part of that text as it grows. The chunk callback returns the
 * extractor's verdict, so reading stops once the string closes, and a failed read or unusable
 * export yields none.
 */
#include "sync/export_file.h"

#include <string_view>

#include "sync/export_extract.h"
#include "sync/export_hash.h"

namespace tolvane {

std::optional<FileExport> read_file_export(const std::wstring& path, std::size_t chunk_bytes) {
    FileExport result;
    ExportExtractor extractor(result.text);
    // Each chunk's part of the export is hashed while it is still in the cache.
    ExportHasher hasher;
    std::size_t hashed = 0;
    // Only bytes past hashed are fed, so each byte of text enters the hasher once.
    auto hash_settled = [&](std::size_t settled) {
        hasher.update(std::string_view(result.text).substr(hashed, settled - hashed));
        hashed = settled;
    };
    const Result<void> read = read_file_in_chunks(
        path,
        [&](std::string_view chunk, std::uint64_t bytes_after) {
            const bool more = extractor.feed(chunk, bytes_after);
            hash_settled(extractor.settled_size());
            return more;
        },
        UINT64_MAX, chunk_bytes);
    if (!read || !extractor.finish())
        return std::nullopt;
    hash_settled(result.text.size());
    result.hash = hasher.finish();
    return result;
}

}  // namespace tolvane
