/*
 * Implements the file functions on the Win32 API. Reads go through open_with_size, which records
 * the size at opening; read_opened and read_file_in_chunks never read past it, so a growing file
 * is cut there and a shrinking one ends early. write_file_atomic refuses read-only targets, skips
 * targets that already hold the bytes (holds_exactly), then writes a uniquely named temporary file
 * with write-through and a flush and hands it to move_patiently. The temporary file is deleted
 * when writing or moving it fails. create_dir_all creates each prefix of the path from
 * first_component on.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "common/atomic_temp_name.h"
#include "common/file_io.h"
#include "common/path_join.h"
#include "common/patient_move.h"
#include "common/unique_handle.h"
#include "common/win_error.h"

namespace tolvane {

namespace {

Error last_error() {
    return Error{last_error_text()};
}

UniqueFile open_for_reading(const std::wstring& path) {
    // Sharing read, write and delete lets other processes keep writing, replacing or deleting the
    // file while this handle is open.
    return UniqueFile(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

struct FileToRead {
    UniqueFile file;
    std::uint64_t size = 0;  // when it was opened
};

Result<FileToRead> open_with_size(const std::wstring& path) {
    FileToRead opened{open_for_reading(path)};
    LARGE_INTEGER size{};
    // Either failure leaves the system's last error, which last_error turns into the message.
    if (!opened.file || !::GetFileSizeEx(opened.file.get(), &size))
        return last_error();
    opened.size = static_cast<std::uint64_t>(size.QuadPart);
    return opened;
}

// Reads into buffer until it is full or the file ends; the count read.
Result<std::size_t> read_some(const UniqueFile& file, char* buffer, std::size_t wanted) {
    // This is a single ReadFile call capped at 1 GiB, because the count is a DWORD. It may return
    // fewer bytes than wanted, and 0 at end of file, so callers loop.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wanted, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer, chunk, &read, nullptr))
        return last_error();
    return static_cast<std::size_t>(read);
}

Result<void> write_all(const UniqueFile& file, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // The 1 GiB cap fits the DWORD count; the loop advances by the bytes actually written,
        // which may be fewer than the chunk.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
            return last_error();
        }
        done += written;
    }
    return {};
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A missing path yields INVALID_FILE_ATTRIBUTES, whose bits include the directory bit, so it
    // is ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the folder components of a path begin: after a drive ("C:" or "C:\"),
// after "\\server\share\" of a network path, after a leading separator.
size_t first_component(const std::wstring& path) {
    // In "\\server\share\dir" the second separator after the leading pair ends the share, so
    // components begin at index 15. With no second separator, the whole path is the share and
    // nothing is to be created.
    if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        size_t separators = 0;
        for (size_t i = 2; i < path.size(); ++i) {
            if (is_path_separator(path[i]) && ++separators == 2)
                return i + 1;
        }
        return path.size();
    }
    if (path.size() >= 2 && path[1] == L':') {
        // "C:\a" starts its components at 3, "C:a" at 2.
        return (path.size() >= 3 && is_path_separator(path[2])) ? 3 : 2;
    }
    return (!path.empty() && is_path_separator(path[0])) ? 1 : 0;
}

// The bytes of an opened file, as many as its size says or fewer when it shrinks.
Result<std::string> read_opened(const FileToRead& opened) {
    const UniqueFile& file = opened.file;
    std::string bytes;
    // The buffer is sized by the size at opening, so bytes a writer appends afterwards are not
    // read.
    bytes.resize(static_cast<std::size_t>(opened.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        Result<std::size_t> read = read_some(file, bytes.data() + done, bytes.size() - done);
        if (!read)
            return Error{read.error()};
        if (read.value() == 0)
            break;  // the file shrank while we read it
        done += read.value();
    }
    bytes.resize(done);
    return bytes;
}

// Whether the file holds exactly these bytes; false when it cannot be read.
bool holds_exactly(const std::wstring& path, std::string_view bytes) {
    const Result<FileToRead> opened = open_with_size(path);
    // Comparing sizes first avoids reading a file that cannot match.
    if (!opened || opened.value().size != bytes.size())
        return false;
    const Result<std::string> current = read_opened(opened.value());
    return current && current.value() == bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::wstring& path) {
    const Result<FileToRead> opened = open_with_size(path);
    if (!opened)
        return Error{opened.error()};
    return read_opened(opened.value());
}

Result<void> read_file_in_chunks(const std::wstring& path, const ChunkHandler& on_chunk,
                                 std::uint64_t max_bytes, std::size_t chunk_bytes) {
    const Result<FileToRead> opened = open_with_size(path);
    if (!opened)
        return Error{opened.error()};
    const UniqueFile& file = opened.value().file;
    // The limit is tested on the size at opening, before any byte is read or handed out.
    if (opened.value().size > max_bytes)
        return Error{"the file is larger than " + std::to_string(max_bytes) + " bytes"};
    // Only the bytes the size test let through are read, even when the file grows
    // meanwhile; a file that shrinks simply ends sooner.
    std::uint64_t left = opened.value().size;
    // A chunk_bytes of 0 becomes 1, so every read can make progress.
    const std::size_t capacity = std::max<std::size_t>(chunk_bytes, 1);
    // The buffer is left uninitialised; only bytes ReadFile filled are ever passed to on_chunk.
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    while (left > 0) {
        const Result<std::size_t> read = read_some(
            file, buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity)));
        if (!read)
            return Error{read.error()};
        if (read.value() == 0)
            break;
        left -= read.value();
        // left is reduced before the call, so a file that keeps its size gets bytes_after 0 with
        // its last chunk.
        if (!on_chunk(std::string_view(buffer.get(), read.value()), left))
            break;
    }
    return {};
}

Result<void> write_whole_file(const std::wstring& path, std::string_view bytes) {
    // CREATE_ALWAYS truncates an existing file. Only reading is shared while the bytes are
    // written.
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return last_error();
    return write_all(file, bytes);
}

Result<void> write_file_atomic(const std::wstring& path, std::string_view bytes) {
    // Windows refuses to move a file over a read-only one, Wine moves it all the
    // same: the attribute is the user's word that the file stays as it is, so
    // it is honoured here, before any temporary file exists.
    if (const DWORD attributes = ::GetFileAttributesW(path.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return Error{system_error_text(ERROR_ACCESS_DENIED)};
    }
    // Our files are rewritten after every change, and often nothing changed: the
    // flushes of a fresh copy cost far more than reading the few bytes back.
    if (holds_exactly(path, bytes))
        return {};
    // One counter for the whole process: with the process id in the name, fetch_add gives every
    // call its own temporary name until the counter wraps after 2^32 calls.
    static std::atomic<unsigned> counter{0};
    const std::wstring temp = atomic_temp_name(path, ::GetCurrentProcessId(), counter.fetch_add(1));
    {
        // CREATE_NEW fails instead of overwriting an existing file of that name. Share mode 0
        // keeps other handles out until the block closes it.
        const UniqueFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                            nullptr));
        if (!file)
            return last_error();
        Result<void> written = write_all(file, bytes);
        // The flush runs only after a complete write, and a failed flush discards the temporary
        // file like a failed write does.
        if (written.ok() && !::FlushFileBuffers(file.get()))
            written = last_error();
        if (!written) {
            ::DeleteFileW(temp.c_str());
            return written;
        }
    }
    // The temporary file's handle is already closed by the end of the block above. A nonzero error
    // from the move is a system code, turned into its text.
    if (const MoveAttempt moved = move_patiently(system_move_hooks(temp, path)); moved.error) {
        ::DeleteFileW(temp.c_str());
        return Error{system_error_text(moved.error)};
    }
    return {};
}

Result<void> create_dir_all(const std::wstring& path) {
    if (path.empty())
        return Error{system_error_text(ERROR_PATH_NOT_FOUND)};
    if (is_directory(path))
        return {};
    // Holds only the latest prefix's outcome, so a failure on an earlier prefix that a later one
    // overcomes is not reported; the final is_directory test decides.
    DWORD last_failure = ERROR_SUCCESS;
    // i runs up to path.size() so the whole path is the last prefix: for "C:\a\b", "C:\a" is
    // created at i = 4 and "C:\a\b" at i = 6.
    for (size_t i = first_component(path); i <= path.size(); ++i) {
        if (i < path.size() && !is_path_separator(path[i]))
            continue;
        // A doubled separator or a trailing one adds no new prefix.
        if (i == 0 || is_path_separator(path[i - 1]))
            continue;  // empty component
        const std::wstring prefix = path.substr(0, i);
        if (::CreateDirectoryW(prefix.c_str(), nullptr)) {
            last_failure = ERROR_SUCCESS;
        } else {
            const DWORD error = ::GetLastError();
            // ERROR_ALREADY_EXISTS counts as success only when a folder, not a file, is in the
            // way.
            last_failure =
                (error == ERROR_ALREADY_EXISTS && is_directory(prefix)) ? ERROR_SUCCESS : error;
        }
    }
    if (last_failure != ERROR_SUCCESS && !is_directory(path)) {
        return Error{system_error_text(last_failure)};
    }
    return {};
}

Result<std::vector<std::wstring>> list_file_names(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves out the short 8.3 names. The loop ends at the first FindNextFileW
    // failure, whatever its reason, and returns the names gathered so far.
    const UniqueFind find(::FindFirstFileExW(join_path(folder, L"*").c_str(), FindExInfoBasic,
                                             &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return last_error();
    std::vector<std::wstring> names;
    do {
        // "." and ".." carry the directory attribute, so they are dropped along with every folder.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

Result<void> delete_file(const std::wstring& path) {
    if (!::DeleteFileW(path.c_str()))
        return last_error();
    return {};
}

Result<void> append_to_file(const std::wstring& path, std::string_view bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the current end, even
    // when another writer appended meanwhile. OPEN_ALWAYS creates a missing file.
    const UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return last_error();
    return write_all(file, bytes);
}

Result<void> move_file_replacing(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of copying.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return last_error();
    return {};
}

std::optional<std::uint64_t> file_size_following_links(const std::wstring& path) {
    // Access 0 asks only for metadata. FILE_FLAG_BACKUP_SEMANTICS also lets folders open. Without
    // FILE_FLAG_OPEN_REPARSE_POINT a link is followed, so the size is its target's.
    const UniqueFile file(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace tolvane
