#include <windows.h>

#include <mutex>
#include <string>

#include "common/file_io.h"
#include "common/local_time.h"
#include "common/unique_handle.h"
#include "core/data_dir.h"
#include "core/log.h"

namespace tolvane {

namespace {

// Guards everything one write_log call does, the rotation included. Innermost
// lock of the program: nothing else is locked while it is held.
std::mutex LOG_LOCK;

std::wstring folder_of(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

void append_line(const std::wstring& path, const std::string& line) {
    // Shared for reading, writing and deletion, so that a second process (or a
    // user with an editor) can read, rotate or delete the file at any time.
    const UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void write_log(LogLevel level, std::string_view message) noexcept {
    try {
        const std::lock_guard lock(LOG_LOCK);
        const std::wstring path = log_file_path();
        (void)create_dir_all(folder_of(path));
        const std::optional<std::uint64_t> size = file_size_following_links(path);
        if (size && *size > MAX_LOG_BYTES) {
            const std::wstring rotated = path + L".1";
            ::MoveFileExW(path.c_str(), rotated.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        std::string line = format_log_time(local_now());
        line += level == LogLevel::Info ? " [INFO] " : " [WARN] ";
        line += message;
        line += '\n';
        append_line(path, line);
    } catch (...) {
        // Logging never fails its caller; a line that cannot be written is lost.
    }
}

}  // namespace tolvane
