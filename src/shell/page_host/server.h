#pragma once
// The page host's loopback HTTP server: serves the page files, takes bridge
// calls and keeps the pages' event streams open. Its own threads: one accepts
// connections and reads their request heads, and one serves each connection
// that has sent a complete head (at most MAX_CONNECTIONS connections in all,
// of which at most a quarter are event streams). Bridge calls are handed to
// the call sink on the connection's thread; the connection waits for the
// answer. With nothing under way no thread of it wakes: each sleeps until a
// connection or bytes arrive, a deadline or an event stream's keep-alive is
// due, a message is queued, or the host stops.
//
// Any local process can connect, so a connection that has not yet sent a
// complete request head holds its slot only briefly, and gives it up to a
// newer connection when all are taken; those being served never do. Every
// connection gets an answer, a busy host's 503 included, and no answer waits
// on its reader for longer than a deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/page_host/bridge_call.h"
#include "shell/page_host/routes.h"
#include "shell/page_host/sessions.h"

namespace shell {

struct PageServerSetup {
    PageFiles pages;
    std::vector<std::string> scripts;  // put into every HTML page
    std::vector<WindowKey> windows;
    std::string root_page;     // "/index.html"
    std::string product_name;  // named by the page a busy host gives
    // Any thread; must answer through the resolver, and keep the call (its
    // lease with it) until the call is run or dropped.
    std::function<void(BridgeCall)> call_sink;
    std::shared_ptr<PageSessions> sessions;
    // Tests only: stop() does not wake the accepting thread, as if its
    // wake-up were lost, to show that the stop ends all the same.
    bool lose_stop_wake_up = false;
};

struct PageHost;

class PageServer {
  public:
    static constexpr std::size_t MAX_CONNECTIONS = 64;
    // How long a stop waits for the event streams' last message, "the
    // program is ending", to leave, and for the accepting thread to end.
    static constexpr auto FAREWELL_FOR = std::chrono::milliseconds(500);
    static constexpr auto ACCEPTING_STOP_BUDGET = std::chrono::milliseconds(2000);

    // Binds 127.0.0.1 on a port the system picks and starts accepting.
    static tolvane::Result<std::unique_ptr<PageServer>> start(PageServerSetup setup);

    std::uint16_t port() const;

    // Stops accepting, sends each open event stream its last message and
    // waits at most FAREWELL_FOR for them, then ends every connection and
    // waits at most the budget for their threads. Called once, from any
    // thread but the host's own; the destructor calls it too.
    void stop(std::chrono::milliseconds budget = std::chrono::milliseconds(1000));
    ~PageServer();

    explicit PageServer(std::shared_ptr<PageHost> host);
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

  private:
    std::shared_ptr<PageHost> host_;
    std::thread accepting_;
    bool stopped_ = false;
    bool winsock_started_ = false;
};

}  // namespace shell
