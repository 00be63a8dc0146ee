#pragma once
// The SavedVariables watcher: one recursive directory watch per flavour's
// WTF\Account folder, one thread that uploads a changed Tolvane.lua 1.5 s after
// its last change.

#include <memory>
#include <optional>

#include "detect/detect_report.h"

namespace tolvane {

class Notifier;

// Releasing the Watcher is the only way to stop its thread: the notifier stops,
// the channel closes, and the thread drains what is queued, logs "watch: stopped"
// and ends on its own.
class Watcher {
  public:
    explicit Watcher(std::unique_ptr<Notifier> notifier);
    ~Watcher();
    Watcher(Watcher&&) noexcept;
    Watcher& operator=(Watcher&&) noexcept;

  private:
    std::unique_ptr<Notifier> notifier_;
};

// None when the notifier cannot start or no folder could be watched.
std::optional<Watcher> start_watcher(const DetectReport& report);

}  // namespace tolvane
