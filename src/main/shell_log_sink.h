#pragma once
// The desktop shell's own failures in the program's log. The shell knows
// nothing of the program, so the program hands it a sink; what reaches the log
// is one short line under the topic "shell:" that never carries a secret.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// The longest shell line the log takes, in bytes, "..." included.
inline constexpr std::size_t MAX_SHELL_LOG_BYTES = 300;

// The log message a message of the shell becomes: on one line, beginning with
// "shell:", with every run of 32 or more hex digits (the page key has 64) and
// every device token replaced by "[hidden]", cut to MAX_SHELL_LOG_BYTES at a
// character boundary. Pure; any thread.
std::string shell_log_message(std::string_view message);

// From now on the shell's log lines go to the program's log, at their level.
// Any thread.
void connect_shell_log();

}  // namespace tolvane
