#include <windows.h>

#include "common/unique_handle.h"
#include "detect/file_system.h"

namespace tolvane {
namespace {

// Opening with backup semantics lets a folder be opened like a file; without
// FILE_FLAG_OPEN_REPARSE_POINT the system follows links and junctions.
UniqueFile open_for_attributes(const std::wstring& path) {
    // The system would read only up to a NUL, and so test another path.
    if (path.empty() || path.find(L'\0') != std::wstring::npos)
        return UniqueFile();
    return UniqueFile(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

bool is_folder(const std::wstring& path) {
    UniqueFile file = open_for_attributes(path);
    if (!file)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileMetadata> file_metadata(const std::wstring& path) {
    UniqueFile file = open_for_attributes(path);
    if (!file)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    FileMetadata meta;
    meta.attributes = info.dwFileAttributes;
    meta.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    meta.last_write_ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                            info.ftLastWriteTime.dwLowDateTime;
    if (meta.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
            meta.reparse_tag = tag.ReparseTag;
        }
    }
    return meta;
}

}  // namespace tolvane
