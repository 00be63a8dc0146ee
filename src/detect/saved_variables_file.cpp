/*
 * Builds the report record for one candidate Tolvane.lua path from the file's metadata. A folder,
 * or an entry whose attributes and reparse tag is_name_surrogate accepts, gives none. Otherwise
 * the given path, the size and the local last-write time are stored with the account and character
 * labels.
 */
#include "detect/saved_variables_file.h"

#include "common/local_time.h"
#include "common/utf.h"
#include "detect/file_system.h"
#include "detect/path_ops.h"

namespace tolvane {

std::optional<SavedVariablesFile> saved_variables_file(const std::string& account,
                                                       const std::optional<std::string>& character,
                                                       const std::wstring& path) {
    std::optional<FileMetadata> meta = file_metadata(path);
    if (!meta)
        return std::nullopt;
    if ((meta->attributes & ATTRIBUTE_DIRECTORY) ||
        is_name_surrogate(meta->attributes, meta->reparse_tag)) {
        return std::nullopt;
    }
    SavedVariablesFile file;
    file.account = account;
    file.character = character;
    file.path = utf16_to_utf8(path);
    file.size = meta->size;
    file.modified = format_file_time(local_time_from_filetime(meta->last_write_ticks));
    return file;
}

}  // namespace tolvane
