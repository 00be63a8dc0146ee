#pragma once
// The page host's accepting thread: it waits for connections and their
// request heads, admits them against the connection limits, answers itself
// every request that the head alone decides (a refusal, a busy host), takes a
// large call's least cost from the body budget, and hands each connection
// that showed a request it serves to a thread of its own. Everything here
// runs on that one thread.

#include <winsock2.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_handle.h"
#include "shell/page_host/content.h"
#include "shell/page_host/http_request.h"
#include "shell/page_host/routes.h"
#include "shell/page_host/socket.h"
#include "shell/win_handles.h"

namespace shell {

struct PageHost;

class Doorkeeper {
  public:
    // `listener` is bound, listening and non-blocking. `network_event` is
    // what the listener and every connection this thread holds are selected
    // onto.
    Doorkeeper(std::shared_ptr<PageHost> host, UniqueSocket listener,
               tolvane::UniqueHandle network_event);

    // The accepting thread's whole life: returns once the host's stop event
    // is set, and tells the host it has ended.
    void run() noexcept;

  private:
    // A connection whose request head has not all come. A connection gets a
    // thread of its own only once it has shown a request, so idle ones cost
    // next to nothing.
    struct Arriving {
        UniqueSocket socket;
        PageClock::time_point deadline;  // for the whole head
        std::string bytes;
    };
    // A connection answered by this thread: the rest of its answer goes out as
    // its socket takes it, and what it still sends is read and dropped, so
    // that its unread bytes do not turn our close into a reset that loses the
    // answer; until it closes, or its deadline passes whatever it does.
    struct Answered {
        UniqueSocket socket;
        PageClock::time_point deadline;
        std::string_view unsent;   // of an answer that lives as long as this thread
        bool peer_closed = false;  // it sends no more; it may still read
    };

    // One look at everything, each after the wait: true when a socket may
    // hold more than the look took of it.
    void serve_until_stopped();
    DWORD wait_timeout() const;
    bool answers_go_on();
    bool heads_come_in(std::vector<Arriving>& list, bool held_slots);
    bool accept_newcomers();
    void close_expired();
    bool anything_ready() const;
    std::size_t holding_slots() const;

    // Taking a head's bytes in, and admitting its request.
    std::optional<http::ParseOutcome> take_in(Arriving& a, bool& more_waiting);
    void admit(Arriving a, http::ParseOutcome parsed, bool held_slot);
    void answer_busy(UniqueSocket socket, const Route& route);
    std::string_view kept_page_file(const Route& route);

    // A connection answered here, until it is done.
    void answer(UniqueSocket socket, std::string_view text);
    bool go_on(Answered& a, bool& more_waiting);
    bool send_rest(Answered& a);
    bool drain(Answered& a, bool& more_waiting);
    static SHORT polled_for(const Answered& a);
    static void drop(Answered& a);

    std::shared_ptr<PageHost> host_;
    UniqueSocket listener_;
    tolvane::UniqueHandle network_event_;
    std::vector<char> bite_;  // what one read takes in
    // Page files other than HTML pages asked for while every connection is
    // served: answered from here, made once at the first such request.
    std::map<std::string, PageFileAnswer, std::less<>> kept_page_files_;
    // Each hold a slot of the host's connections until their head comes;
    // oldest first.
    std::vector<Arriving> arriving_;
    // Gave their slot to a newer connection at a full host; once their head
    // comes they are answered as a full host answers any newcomer (or served,
    // should there be room by then). Oldest first.
    std::vector<Arriving> pushed_out_;
    // Oldest first.
    std::deque<Answered> answered_;
};

}  // namespace shell
