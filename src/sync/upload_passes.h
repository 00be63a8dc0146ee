#pragma once
// Background upload passes, one at a time. A burst of requests ("Upload now"
// pressed again and again, a pairing beside a watcher restart) must not pile up
// threads that each send the same exports: at most one pass runs, at most one
// waits behind it, and a request that finds one waiting replaces its list, so
// the pass that follows uploads the newest list of files.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class PassRunner {
  public:
    using Pass = std::function<void(const std::vector<std::wstring>& paths)>;

    // pass runs on the runner's own thread, one list at a time.
    explicit PassRunner(Pass pass);
    // Drops a waiting list and waits for the running pass to end.
    ~PassRunner();
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;

    // Any thread. Returns at once. An empty list changes nothing. When no pass
    // runs, one starts on a new thread with this list; otherwise the list waits
    // (replacing a list already waiting) until the running pass ends. A thread
    // that cannot be started throws std::system_error.
    void request(std::vector<std::wstring> paths);

  private:
    void run_passes() noexcept;

    Pass pass_;
    // Guards the three below; held only to hand a list over, never during a
    // pass, so callers may hold locks of their own (the AppState lock).
    std::mutex mutex_;
    std::optional<std::vector<std::wstring>> waiting_;  // the next pass's list
    bool running_ = false;  // the thread is between its start and its last pass
    std::thread thread_;    // the current or last pass thread
};

// upload_files(paths) on the process's one PassRunner. Any thread.
void upload_in_background(std::vector<std::wstring> paths);

}  // namespace tolvane
