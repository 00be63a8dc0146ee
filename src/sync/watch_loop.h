#pragma once
// The watch thread's loop: marks changed SavedVariables files and handles each
// once it has been quiet for WATCH_DEBOUNCE. Everything it reaches outside
// itself comes through WatchLoopHooks, so it runs just as well on a fake channel
// and a fake clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "sync/channel.h"
#include "sync/watch_event.h"

namespace tolvane {

using WatchClock = std::chrono::steady_clock;
using WatchInstant = WatchClock::time_point;

inline constexpr std::chrono::nanoseconds WATCH_POLL = std::chrono::milliseconds(500);
inline constexpr std::chrono::nanoseconds WATCH_DEBOUNCE = std::chrono::milliseconds(1500);

// Path (as the notifier reported it) to the instant of the last event naming it.
using PendingPaths = std::unordered_map<std::wstring, WatchInstant>;

struct WatchLoopHooks {
    std::function<ReceiveStatus(std::chrono::nanoseconds timeout, WatchItem& item)> receive;
    std::function<WatchInstant()> now;
    std::function<std::optional<std::uint64_t>(const std::wstring& path)> file_size;
    std::function<void(const std::wstring& path)> upload;
    std::function<void(LogLevel, std::string_view)> log;
};

// At least WATCH_DEBOUNCE between last and now; a last later than now counts as
// no time at all.
bool is_debounce_due(WatchInstant now, WatchInstant last);

// Copies of the pending paths due at now, in the map's order; the map is unchanged.
std::vector<std::wstring> take_due_paths(const PendingPaths& pending, WatchInstant now);

// Whether the path names a file "Tolvane.lua" directly in a folder
// "SavedVariables", both compared without regard to ASCII case.
bool is_saved_variables_path(std::wstring_view path);

// Receives and handles items until the channel closes, then logs "watch: stopped".
void watch_loop(const WatchLoopHooks& hooks);

}  // namespace tolvane
