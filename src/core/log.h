#pragma once
// The program's one log writer. Callable from any thread; never fails: every
// error while logging is swallowed. LOG_LOCK is the innermost lock of the
// program, so any code may log while holding any other lock.

#include <cstdint>
#include <string_view>

namespace tolvane {

inline constexpr std::uint64_t MAX_LOG_BYTES = 5'000'000;

enum class LogLevel { Info, Warn };

void write_log(LogLevel level, std::string_view message) noexcept;
inline void log_info(std::string_view message) {
    write_log(LogLevel::Info, message);
}
inline void log_warn(std::string_view message) {
    write_log(LogLevel::Warn, message);
}

}  // namespace tolvane
