#pragma once
// The shell's log lines of one test, taken from its sink while the capture
// lives; the sink is emptied again at its end.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_log.h"

namespace tolvane::test {

class ShellLogCapture {
  public:
    ShellLogCapture() {
        shell::set_log_sink([this](shell::LogLevel, std::string_view line) {
            std::lock_guard guard(lock_);
            lines_.emplace_back(line);
        });
    }
    ~ShellLogCapture() { shell::set_log_sink(nullptr); }
    ShellLogCapture(const ShellLogCapture&) = delete;
    ShellLogCapture& operator=(const ShellLogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

  private:
    mutable std::mutex lock_;  // guards lines_
    std::vector<std::string> lines_;
};

}  // namespace tolvane::test
