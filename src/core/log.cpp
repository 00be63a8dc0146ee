#include <mutex>
#include <string>

#include "common/file_io.h"
#include "common/local_time.h"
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

}  // namespace

void write_log(LogLevel level, std::string_view message) noexcept {
    try {
        const std::lock_guard lock(LOG_LOCK);
        const std::wstring path = log_file_path();
        (void)create_dir_all(folder_of(path));
        const std::optional<std::uint64_t> size = file_size_following_links(path);
        if (size && *size > MAX_LOG_BYTES) {
            (void)move_file_replacing(path, path + L".1");
        }
        std::string line = format_log_time(local_now());
        line += level == LogLevel::Info ? " [INFO] " : " [WARN] ";
        line += message;
        line += '\n';
        // Opened for each line and closed again; a line that cannot be written is lost.
        (void)append_to_file(path, line);
    } catch (...) {
        // Logging never fails its caller; a line that cannot be written is lost.
    }
}

}  // namespace tolvane
