#pragma once
// One page's event stream, served on its connection's thread for as long as
// the page keeps it open: the page's queued messages go out as they come, a
// keep-alive when nothing has gone out for a while, and at the host's stop a
// last message saying that the program is ending.

#include <winsock2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_handle.h"
#include "shell/page_host/routes.h"
#include "shell/page_host/sessions.h"
#include "shell/page_host/socket.h"

namespace shell {

struct PageHost;

// Where the outbox may be cut once `sent` of its bytes have gone out: the end
// of the message under way, or `sent` itself between messages. Any thread.
std::size_t end_of_message_under_way(std::string_view outbox, std::size_t sent);

class EventStream {
  public:
    // The last message of every stream when the host stops: an event of its
    // own kind, so that no page event can be taken for it.
    static constexpr std::string_view FAREWELL = "event: exit\ndata: {}\n\n";
    // Sent when nothing else has gone out for this long.
    static constexpr auto KEEPALIVE_EVERY = std::chrono::seconds(15);
    // A page whose socket takes none of what waits for it for this long is
    // let go: a reader that stopped reading holds neither thread nor slot.
    static constexpr auto SEND_DEADLINE = std::chrono::seconds(30);

    // `s` is non-blocking, as every socket of the host. Connection thread.
    EventStream(PageHost& host, SOCKET s, const Route& route);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Serves the stream until it ends. Connection thread.
    void run();

  private:
    enum class Flush { Done, Waiting, Failed };
    // What ends a wait besides its time: the stream's own event always, and
    // the host's stop while the host runs (a farewell waits for its bytes
    // alone, the stop having come already).
    enum class WakeOn { Ready, ReadyOrStop };

    bool open();
    bool peer_still_there();
    bool take_messages();
    Flush flush();
    void wait_until(PageClock::time_point when, WakeOn wake_on);
    void say_farewell();

    PageHost& host_;
    const SOCKET socket_;
    const Route& route_;
    // Set when a message is queued for the page, a newer stream of the page
    // supersedes this one, the table stops, or (the socket being selected
    // onto it) the page sends, leaves, or its socket can take bytes again.
    tolvane::UniqueHandle ready_;
    std::unique_ptr<PageSessions::Stream> messages_;

    // Bytes accepted for the page; those before `outbox_taken_` went out.
    std::string outbox_;
    std::size_t outbox_taken_ = 0;
    // Since when the socket has taken nothing of a waiting outbox.
    std::optional<PageClock::time_point> stalled_since_;
    PageClock::time_point last_sent_;
};

}  // namespace shell
