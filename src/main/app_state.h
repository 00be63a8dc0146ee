#pragma once
// The tray run's one managed state: the running SavedVariables watcher.

#include <mutex>
#include <optional>

#include "sync/watcher.h"

namespace tolvane {

struct AppState {
    std::mutex mutex;                // guards watcher; taken on the event-loop thread only
    std::optional<Watcher> watcher;  // empty until the first restart, or when nothing is watched
};

}  // namespace tolvane
