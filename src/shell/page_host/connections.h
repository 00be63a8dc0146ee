#pragma once
// The page host's connections that have a thread of their own: how many there
// are (the accepting thread admits against it), which of them are event
// streams (kept well below the whole, so that streams can never take the
// slots that page files and calls need), and, at stop, their sockets to shut.
// Every member may be called from any thread.

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "shell/win_handles.h"

namespace shell {

class PageConnections {
  public:
    enum class Kind { Request, Stream };

    // Counts the socket in; the caller has checked the limits.
    void add(SOCKET s, Kind kind);
    // Counts the socket out and closes it, under the lock, so that a stop
    // never shuts down a socket number the system has already given again.
    void remove_and_close(UniqueSocket& socket);
    // Counts a socket out that stays open, with its caller.
    void remove(SOCKET s);

    std::size_t count() const;
    std::size_t streams() const;

    // Ends every wait of a connection's thread on its socket, without a word
    // to its peer: each thread ends its connection as it knows best (a reset
    // where an answer is cut short), never with a close that looks whole.
    void shut_down_all();

    // Whether the streams, or all connections, were gone by the deadline.
    bool wait_for_no_streams(std::chrono::steady_clock::time_point deadline);
    bool wait_for_none(std::chrono::steady_clock::time_point deadline);

  private:
    mutable std::mutex lock_;  // guards open_
    std::condition_variable changed_;
    std::map<SOCKET, Kind> open_;
};

}  // namespace shell
