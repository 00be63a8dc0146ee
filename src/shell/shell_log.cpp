/*
 * Keeps one process-wide log sink behind a mutex; set_log_sink replaces it and shell_log calls it.
 */
#include "shell/shell_log.h"

#include <mutex>

namespace shell {
namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

LogSink& current_sink() {  // guarded by sink_lock()
    static LogSink sink;
    return sink;
}

}  // namespace

void set_log_sink(LogSink sink) {
    std::lock_guard guard(sink_lock());
    current_sink() = std::move(sink);
}

void shell_log(LogLevel level, std::string_view message) {
    LogSink sink;
    {
        std::lock_guard guard(sink_lock());
        // A copy is taken so the sink runs outside the lock, and a concurrent set_log_sink cannot
        // destroy it mid-call.
        sink = current_sink();
    }
    if (!sink)
        return;
    try {
        sink(level, message);
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace shell
