#include "main/restart_watcher.h"

#include <mutex>

#include "sync/export_upload.h"
#include "sync/upload_passes.h"
#include "sync/watcher.h"

namespace tolvane {

void restart_watcher(AppState& state, const DetectReport& report) {
    std::lock_guard lock(state.mutex);
    // The old watcher goes first, so two never watch the same folders at once.
    state.watcher.reset();
    state.watcher = start_watcher(report);
    upload_in_background(saved_variables_paths(report.installs));
}

}  // namespace tolvane
