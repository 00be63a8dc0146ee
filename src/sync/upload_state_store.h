#pragma once
// One State kept in memory and its file: loaded at the first access, written back
// whole after every access. The process-wide copy behind with_upload_state is one
// of these; tests make their own on a file of their choosing.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "sync/upload_state.h"

namespace tolvane {

class UploadStateStore {
  public:
    // file_path is asked again at every write (the data folder may move with
    // LOCALAPPDATA) and once for the first load.
    explicit UploadStateStore(std::function<std::wstring()> file_path);

    // Loads the state on first use (a missing, non-UTF-8 or unreadable file gives
    // the defaults, silently), runs the operation, creates the file's folder and
    // replaces the file atomically; a failed write is logged (WARN, the file and
    // the system's text) and otherwise ignored. An operation that
    // throws leaves the lock free and the state usable; the file is then not
    // rewritten and the exception reaches the caller.
    void access(const std::function<void(State&)>& operation);

  private:
    std::function<std::wstring()> file_path_;
    std::mutex mutex_;            // guards state_ and the file
    std::optional<State> state_;  // empty until the first access
};

}  // namespace tolvane
