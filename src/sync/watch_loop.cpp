/*
 * Turns the notifier's items into uploads. Each ChangeEvent path that ends in
 * SavedVariables\Tolvane.lua goes into a local PendingPaths map, stamped with the current instant.
 * After each receive, every path that has had no new event for WATCH_DEBOUNCE is taken out of the
 * map. If the file still exists it is logged with its size and handed to the upload hook; if not,
 * it is logged as removed. The loop sees the outside world only through WatchLoopHooks, and it
 * ends when receive reports the channel closed.
 */
#include "sync/watch_loop.h"

#include "common/ascii.h"
#include "common/path_join.h"
#include "common/utf.h"

namespace tolvane {
namespace {

// The path's last two names from the end, "." components passed over as the
// path rules do. Empty when there is no such name.
struct FinalNames {
    std::wstring_view name;
    std::wstring_view parent;
};

// Walks back from the end of the path and collects up to two names. For example,
// "D:\x\SavedVariables\.\Tolvane.lua" gives the name "Tolvane.lua" and the parent
// "SavedVariables".
FinalNames final_names(std::wstring_view path) {
    FinalNames out;
    std::size_t end = path.size();
    int found = 0;
    while (found < 2 && end > 0) {
        while (end > 0 && is_path_separator(path[end - 1]))
            --end;
        std::size_t start = end;
        while (start > 0 && !is_path_separator(path[start - 1]))
            --start;
        const std::wstring_view component = path.substr(start, end - start);
        // A name that touches the start of the path without a separator before it
        // is the whole relative path or a drive prefix such as "C:".
        const bool is_prefix = component.size() >= 2 && component[1] == L':' && start == 0;
        end = start;
        // An empty component means the walk reached the path's start, and a drive prefix such as
        // "C:" has no name before it. Both stop the walk, while "." is only skipped.
        if (component.empty() || component == L"." || is_prefix) {
            if (component.empty() || is_prefix)
                break;
            continue;
        }
        // The walk stops at "..", so "a\..\Tolvane.lua" keeps only its name, has an empty parent,
        // and is rejected by is_saved_variables_path.
        if (component == L"..")
            break;
        (found == 0 ? out.name : out.parent) = component;
        ++found;
    }
    return out;
}

// insert_or_assign restarts a path's quiet time on each new event. A file written in bursts is
// therefore handled once, 1.5 s after its last write.
void mark_paths(PendingPaths& pending, const ChangeEvent& event, WatchInstant now) {
    for (const std::wstring& path : event.paths) {
        if (is_saved_variables_path(path))
            pending.insert_or_assign(path, now);
    }
}

void handle_due_paths(PendingPaths& pending, const WatchLoopHooks& hooks) {
    const WatchInstant now = hooks.now();
    // take_due_paths returns copies, so erasing from the map inside this loop leaves the vector
    // being iterated untouched.
    for (const std::wstring& path : take_due_paths(pending, now)) {
        pending.erase(path);
        const std::string shown = utf16_to_utf8(path);
        const std::optional<std::uint64_t> size = hooks.file_size(path);
        if (!size) {
            hooks.log(LogLevel::Info, "watch: SavedVariables removed or renamed: " + shown);
            continue;
        }
        hooks.log(LogLevel::Info, "watch: SavedVariables changed: " + shown + " (" +
                                      std::to_string(*size) + " bytes)");
        hooks.upload(path);
    }
}

}  // namespace

bool is_debounce_due(WatchInstant now, WatchInstant last) {
    // If now is earlier than last, elapsed is clamped to zero. With last at t, a now of t+1.5 s is
    // due and t+1.4 s is not.
    const auto elapsed = now > last ? now - last : WatchClock::duration::zero();
    return elapsed >= WATCH_DEBOUNCE;
}

std::vector<std::wstring> take_due_paths(const PendingPaths& pending, WatchInstant now) {
    std::vector<std::wstring> due;
    for (const auto& [path, last] : pending) {
        if (is_debounce_due(now, last))
            due.push_back(path);
    }
    return due;
}

bool is_saved_variables_path(std::wstring_view path) {
    const FinalNames names = final_names(path);
    if (names.name.empty() || names.parent.empty())
        return false;
    return ascii_iequals(utf16_to_utf8(names.name), "Tolvane.lua") &&
           ascii_iequals(utf16_to_utf8(names.parent), "SavedVariables");
}

void watch_loop(const WatchLoopHooks& hooks) {
    PendingPaths pending;
    for (;;) {
        WatchItem item;
        // A timeout, or any status other than Closed and Item, falls through to the due check. A
        // path quiet since time 0 is therefore handled between 1.5 s and 2.0 s, as long as no
        // other items arrive.
        const ReceiveStatus status = hooks.receive(WATCH_POLL, item);
        if (status == ReceiveStatus::Closed) {
            // Paths still waiting for their quiet time are dropped with the map.
            hooks.log(LogLevel::Info, "watch: stopped");
            return;
        }
        if (status == ReceiveStatus::Item) {
            if (const auto* event = std::get_if<ChangeEvent>(&item)) {
                // The continue also skips the due check for this turn.
                if (event->kind == ChangeKind::Access)
                    continue;
                mark_paths(pending, *event, hooks.now());
            } else {
                hooks.log(LogLevel::Warn,
                          "watch: error: " + std::get<NotifierError>(item).description);
            }
        }
        handle_due_paths(pending, hooks);
    }
}

}  // namespace tolvane
