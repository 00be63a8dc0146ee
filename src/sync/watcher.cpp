/*
 * Starts the SavedVariables watch. start_watcher makes a channel and gives its sender to a new
 * Notifier. It watches each detected flavour's WTF\Account folder that exists, then starts a
 * detached thread that runs watch_loop over the receiver with the real clock, file size, upload
 * and log functions. The returned Watcher owns the notifier, and it is the notifier that keeps the
 * sending side alive.
 */
#include "sync/watcher.h"

#include <thread>

#include "common/file_io.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "core/log.h"
#include "detect/file_system.h"
#include "sync/export_upload.h"
#include "sync/notifier.h"
#include "sync/watch_loop.h"

namespace tolvane {
namespace {

// Every exception is caught here, because one leaving this noexcept function would end the
// process. The hooks capture receiver by reference, which is safe because receiver lives in this
// frame until watch_loop returns.
void watch_thread_main(ChannelReceiver<WatchItem> receiver) noexcept {
    try {
        WatchLoopHooks hooks;
        hooks.receive = [&receiver](std::chrono::nanoseconds timeout, WatchItem& item) {
            return receiver.receive_for(timeout, item);
        };
        hooks.now = [] { return WatchClock::now(); };
        hooks.file_size = file_size_following_links;
        hooks.upload = upload_if_new;
        hooks.log = write_log;
        watch_loop(hooks);
    } catch (const std::exception& e) {
        log_warn(std::string("watch: thread failed: ") + e.what());
    } catch (...) {
        log_warn("watch: thread failed");
    }
}

}  // namespace

Watcher::Watcher(std::unique_ptr<Notifier> notifier) : notifier_(std::move(notifier)) {}
// These members are defined here, not in the header, because Notifier is incomplete there and
// unique_ptr needs the complete type to delete it.
Watcher::~Watcher() = default;
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher& Watcher::operator=(Watcher&&) noexcept = default;

// A flavour whose folder is missing is skipped without a log. A folder that fails to watch is
// logged and skipped. When nothing was watched, no thread starts and the notifier and receiver are
// released here.
std::optional<Watcher> start_watcher(const DetectReport& report) {
    auto [sender, receiver] = make_channel<WatchItem>();
    Result<std::unique_ptr<Notifier>> notifier = Notifier::create(std::move(sender));
    if (!notifier) {
        log_warn("watch: cannot start: " + notifier.error());
        return std::nullopt;
    }
    int watched = 0;
    for (const GameInstall& install : report.installs) {
        for (const GameFlavor& flavor : install.flavors) {
            const std::wstring folder =
                join_path(join_path(utf8_to_utf16(flavor.path), L"WTF"), L"Account");
            if (!is_folder(folder))
                continue;
            const std::string shown = utf16_to_utf8(folder);
            if (Result<void> watching = notifier.value()->watch(folder); !watching) {
                log_warn("watch: " + shown + " failed: " + watching.error());
                continue;
            }
            log_info("watch: watching " + shown);
            ++watched;
        }
    }
    if (watched == 0) {
        log_info("watch: nothing to watch");
        return std::nullopt;
    }
    // Not joined: releasing the Watcher closes the channel, and the thread ends
    // by itself once it has drained it.
    std::thread(watch_thread_main, std::move(receiver)).detach();
    // The notifier moves into the Watcher, so the Watcher decides how long the channel stays open.
    return Watcher(std::move(notifier).value());
}

}  // namespace tolvane
