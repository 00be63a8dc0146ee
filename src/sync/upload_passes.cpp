#include "sync/upload_passes.h"

#include <utility>

#include "sync/export_upload.h"

namespace tolvane {

PassRunner::PassRunner(Pass pass) : pass_(std::move(pass)) {}

PassRunner::~PassRunner() {
    {
        std::lock_guard lock(mutex_);
        waiting_.reset();
    }
    if (thread_.joinable())
        thread_.join();
}

void PassRunner::request(std::vector<std::wstring> paths) {
    if (paths.empty())
        return;
    std::lock_guard lock(mutex_);
    waiting_ = std::move(paths);
    if (running_)
        return;  // the running thread takes the list when its pass ends
    // A thread that is not running has left its loop; joining it costs only
    // its exit.
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread(&PassRunner::run_passes, this);
    running_ = true;  // the new thread waits for this lock before it looks
}

void PassRunner::run_passes() noexcept {
    std::unique_lock lock(mutex_);
    while (waiting_) {
        const std::vector<std::wstring> paths = std::move(*waiting_);
        waiting_.reset();
        lock.unlock();
        try {
            pass_(paths);
        } catch (...) {
            // upload_if_new logs and swallows its own failures; a pass that
            // still throws must not end the process or stop later passes.
        }
        lock.lock();
    }
    running_ = false;
}

void upload_in_background(std::vector<std::wstring> paths) {
    // The program ends with ExitProcess, so this destructor never waits for a
    // pass under way: the pass is cut off, as the process's end always did.
    static PassRunner passes(upload_files);
    passes.request(std::move(paths));
}

}  // namespace tolvane
