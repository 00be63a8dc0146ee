#pragma once
// What the page host's threads share, and who touches what:
// - start and stop (server_win.cpp), on the thread that owns the
//   PageServer, make the host, set `stopping`, `farewell_until` and
//   `stop_event` once, and wait for the others to end;
// - the accepting thread (doorkeeper_win.cpp) admits connections and
//   reads their heads, taking from `bodies` and counting into `connections`;
// - a connection thread (connection_win.cpp) serves one request: a page
//   file, a bridge call (call_win.cpp) or an event stream
//   (event_stream_win.cpp).
// The setup and routes are fixed before any of those threads starts; every
// other member is safe to use from any thread. Each of these threads holds the
// host through a shared pointer, so a thread left behind at stop still finds
// it. The loop thread, which runs the calls, holds nothing of the host: a
// call's budget lease keeps the budget it counts against alive by itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/unique_handle.h"
#include "shell/page_host/body_budget.h"
#include "shell/page_host/connections.h"
#include "shell/page_host/routes.h"
#include "shell/page_host/server.h"
#include "shell/page_host/socket.h"

namespace shell {

struct PageHost {
    // Bodies and their parsed trees of all bridge calls under way together,
    // and their large answers while these wait to go out.
    static constexpr std::size_t BODY_BUDGET_BYTES = 32 * 1024 * 1024;
    // Event streams in all: a quarter of the connections, so that however
    // many a key holder opens, page files and calls keep the rest.
    static constexpr std::size_t MAX_STREAMS = PageServer::MAX_CONNECTIONS / 4;

    PageServerSetup setup;  // fixed once started
    RouteConfig routes;     // fixed once started
    // The answer an HTML page asked for while every connection is served
    // gets: head, then the busy page with the bridge scripts in it; made once
    // at start, as it may be sent to every newcomer of a flood.
    std::string busy_answer;
    std::size_t busy_answer_head = 0;  // the head's length: all a HEAD request gets

    BodyBudget bodies{BODY_BUDGET_BYTES};
    PageConnections connections;

    // Set once by stop(): manual-reset, so that every wait on it ends, now
    // and later.
    tolvane::UniqueHandle stop_event;
    std::atomic<bool> stopping{false};
    // Until when the streams may send their last message; written before
    // `stopping` is set, read only after it is seen set.
    PageClock::time_point farewell_until{};

    // The accepting thread says here that it has ended, so that a stop can
    // wait for it with a bound instead of joining it blindly.
    void accepting_ended() {
        std::lock_guard guard(accepting_lock_);
        accepting_done_ = true;
        accepting_done_changed_.notify_all();
    }
    bool wait_accepting_ended(std::chrono::milliseconds budget) {
        std::unique_lock guard(accepting_lock_);
        return accepting_done_changed_.wait_for(guard, budget, [&] { return accepting_done_; });
    }

  private:
    std::mutex accepting_lock_;  // guards accepting_done_
    std::condition_variable accepting_done_changed_;
    bool accepting_done_ = false;
};

}  // namespace shell
