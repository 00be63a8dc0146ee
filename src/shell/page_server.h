#pragma once
// The page host's loopback HTTP server: serves the page files, takes bridge
// calls and keeps the pages' event streams open. Its own threads: one accepts
// connections and reads their request heads, and one serves each connection
// that has sent a complete head (at most MAX_CONNECTIONS connections in all).
// Bridge calls are handed to the call sink on the connection's thread; the
// connection waits for the answer. With nothing under way no thread of it
// wakes: each sleeps until a connection or bytes arrive, a deadline or an
// event stream's keep-alive is due, a message is queued, or the host stops.
//
// Any local process can connect, so a connection that has not yet sent a
// complete request head holds its slot only briefly, and gives it up to a
// newer connection when all are taken; those being served never do. A
// newcomer that finds every slot being served is answered 503 and closed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/json_value.h"
#include "shell/app_context.h"
#include "shell/body_budget.h"
#include "shell/invocation.h"
#include "shell/page_routes.h"
#include "shell/page_sessions.h"

namespace shell {

// Moved, never copied: it may hold a large argument tree and the budget
// taken for it.
struct BridgeCall {
    enum class Kind { Invoke, Facility };
    Kind kind = Kind::Invoke;
    std::string window_label;
    std::string page_id;
    bool from_local_page = false;
    std::string command;    // Invoke
    std::string group;      // Facility
    std::string operation;  // Facility
    // What the page host's budget holds for the arguments: given back only
    // when the call is gone, run or dropped, wherever it waited. Declared
    // before `args`, so that it is given back after they are freed.
    BodyBudget::Lease budget_lease;
    tolvane::json::Value args;  // an object
    Resolver resolver;
};

struct PageServerSetup {
    PageFiles pages;
    std::vector<std::string> scripts;  // put into every HTML page
    std::vector<WindowKey> windows;
    std::string root_page;  // "/index.html"
    // Any thread; must answer through the resolver, and keep the call (its
    // lease with it) until the call is run or dropped.
    std::function<void(BridgeCall)> call_sink;
    std::shared_ptr<PageSessions> sessions;
};

class PageServer {
  public:
    static constexpr std::size_t MAX_CONNECTIONS = 64;

    // Binds 127.0.0.1 on a port the system picks and starts accepting.
    static tolvane::Result<std::unique_ptr<PageServer>> start(PageServerSetup setup);

    std::uint16_t port() const;

    // Stops accepting, sends every event stream the frame "event: exit" (and
    // waits at most half a second for those frames to leave), ends every
    // connection and waits at most the budget for their threads. Called once,
    // from any thread but the host's own; the destructor calls it too.
    void stop(std::chrono::milliseconds budget = std::chrono::milliseconds(1000));
    ~PageServer();

    struct State;
    explicit PageServer(std::shared_ptr<State> state);

  private:
    std::shared_ptr<State> state_;
};

}  // namespace shell
