// Until the upload and the watcher land: nothing is uploaded or watched.
#include "main/log.h"
#include "sync/export_upload.h"
#include "sync/watcher.h"

namespace tolvane {

// An empty definition gives Watcher's unique_ptr member a complete type for its defaulted
// destructor and moves.
class Notifier {};

Watcher::Watcher(std::unique_ptr<Notifier> notifier) : notifier_(std::move(notifier)) {}
Watcher::~Watcher() = default;
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher& Watcher::operator=(Watcher&&) noexcept = default;

// Does nothing, so upload_files below sends nothing for any path.
void upload_if_new(const std::wstring&) {}
std::vector<std::wstring> saved_variables_paths(const std::vector<GameInstall>&) {
    return {};
}
void upload_files(const std::vector<std::wstring>& paths) {
    for (const auto& p : paths)
        upload_if_new(p);
}
void upload_in_background(std::vector<std::wstring>) {}
// Always returns no watcher after logging, whatever the report holds.
std::optional<Watcher> start_watcher(const DetectReport&) {
    log_info("watch: nothing to watch");
    return std::nullopt;
}

}  // namespace tolvane
