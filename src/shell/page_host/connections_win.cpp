// The table of served connections: counted in on the accepting thread, out
// on each connection's own thread, shut down and waited for by the stop.

#include "shell/page_host/connections.h"

#include <algorithm>

namespace shell {

// Assigning through the map overwrites the entry for a socket number that is already present, so
// such a socket is still counted once.
void PageConnections::add(SOCKET s, Kind kind) {
    std::lock_guard guard(lock_);
    open_[s] = kind;
}

// Erasing and closing under the same lock that shut_down_all holds means no closed socket number
// stays in the table where a stop could reach it.
void PageConnections::remove_and_close(UniqueSocket& socket) {
    std::lock_guard guard(lock_);
    open_.erase(socket.get());
    socket.reset();
    changed_.notify_all();
}

void PageConnections::remove(SOCKET s) {
    std::lock_guard guard(lock_);
    open_.erase(s);
    changed_.notify_all();
}

std::size_t PageConnections::count() const {
    std::lock_guard guard(lock_);
    return open_.size();
}

std::size_t PageConnections::streams() const {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(open_.begin(), open_.end(),
                      [](const auto& entry) { return entry.second == Kind::Stream; }));
}

// Only the receive side is shut, so a thread that is waiting to read wakes up, and nothing is sent
// to the peer from here.
void PageConnections::shut_down_all() {
    std::lock_guard guard(lock_);
    for (const auto& entry : open_)
        ::shutdown(entry.first, SD_RECEIVE);
}

// The predicate is checked again at each notify from a removal; the result is false when the
// deadline passes with a stream still in the table.
bool PageConnections::wait_for_no_streams(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, deadline, [&] {
        return std::none_of(open_.begin(), open_.end(),
                            [](const auto& entry) { return entry.second == Kind::Stream; });
    });
}

bool PageConnections::wait_for_none(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, deadline, [&] { return open_.empty(); });
}

}  // namespace shell
