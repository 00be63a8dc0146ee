#pragma once
// Where the shell's own log lines go. The shell writes only failures and its
// shutdown; the application decides where they end up (nowhere by default).

#include <functional>
#include <string_view>

namespace shell {

enum class LogLevel { Info, Warn };

using LogSink = std::function<void(LogLevel level, std::string_view message)>;

// Replaces the sink. Any thread. The sink itself may be called from any thread
// and must not call back into the shell.
void set_log_sink(LogSink sink);

// Writes one line through the sink, if any. Any thread; never fails.
void shell_log(LogLevel level, std::string_view message);

}  // namespace shell
