#pragma once
// The page host's accepting thread: it waits for connections and their
// request heads, admits them against the connection limits, answers every
// refusal that the head alone decides, takes a large call's least cost from
// the body budget, and hands each connection that showed a request to a
// thread of its own. Everything here runs on that one thread.

#include <winsock2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_handle.h"
#include "shell/page_host/socket.h"
#include "shell/win_handles.h"

namespace shell {

struct PageHost;

class Doorkeeper {
  public:
    // `listener` is bound, listening and non-blocking. `network_event` is
    // what the listener and every waiting connection are selected onto.
    Doorkeeper(std::shared_ptr<PageHost> host, UniqueSocket listener,
               tolvane::UniqueHandle network_event);

    // The accepting thread's whole life: returns once the host's stop event
    // is set, and tells the host it has ended.
    void run() noexcept;

  private:
    // A connection that has not yet sent a complete request head. Only this
    // thread holds these: a connection gets a thread of its own only once it
    // has shown a request, so idle ones cost next to nothing.
    struct Waiting {
        UniqueSocket socket;
        PageClock::time_point deadline;  // for the head; after a refusal, for the rest
        std::string bytes;
        bool refused = false;  // answered: what still comes is read and dropped
    };

    void serve_until_stopped();
    DWORD wait_timeout() const;
    void admit();
    bool read_head(Waiting& w);
    std::size_t waiting_for_heads() const;
    void refuse(Waiting& w, std::string_view answer);
    void send_now(SOCKET s, std::string_view answer) const;
    void close_expired();

    std::shared_ptr<PageHost> host_;
    UniqueSocket listener_;
    tolvane::UniqueHandle network_event_;
    std::vector<Waiting> waiting_;  // oldest first
};

}  // namespace shell
