// An event stream on its connection's thread. The thread sleeps on one event
// (see `ready_`) and, while the host runs, on the host's stop event; it wakes
// for nothing else but the keep-alive or, while bytes wait, the send deadline.
// The socket is non-blocking for the stream's life, and once its head is out
// it is selected onto `ready_`: what the socket does not take at once waits
// in the outbox, and nothing ever blocks in a send.

#include "shell/page_host/event_stream.h"

#include <algorithm>

#include "shell/page_host/host.h"
#include "shell/shell_log.h"

namespace shell {

std::size_t end_of_message_under_way(std::string_view outbox, std::size_t sent) {
    // A blank line ends every message, and only ends one: nothing of a
    // message that has not begun to go out is kept.
    if (sent == 0 || outbox.substr(0, sent).ends_with("\n\n"))
        return sent;
    const std::size_t end = outbox.find("\n\n", sent - 1);
    return end == std::string_view::npos ? outbox.size() : end + 2;
}

EventStream::EventStream(PageHost& host, SOCKET s, const Route& route)
    : host_(host), socket_(s), route_(route), last_sent_(PageClock::now()) {}

EventStream::~EventStream() {
    // The socket outlives the stream by a moment: it must not be left
    // pointing at an event whose handle is about to be closed and reused.
    if (ready_)
        ::WSAEventSelect(socket_, nullptr, 0);
}

void EventStream::run() {
    if (!open())
        return;
    for (;;) {
        if (host_.stopping || messages_->stopped()) {
            say_farewell();
            return;
        }
        if (messages_->superseded() || !peer_still_there())
            return;
        take_messages();
        if (outbox_.empty() && PageClock::now() >= last_sent_ + KEEPALIVE_EVERY)
            outbox_ = ":\n\n";
        // Messages queued while the outbox waited for the socket already used
        // their wake-up: once it has gone out they are taken at once, not at
        // the next keep-alive.
        Flush flushed = flush();
        while (flushed == Flush::Done && take_messages())
            flushed = flush();
        if (flushed == Flush::Failed)
            return;
        if (stalled_since_ && PageClock::now() >= *stalled_since_ + SEND_DEADLINE) {
            reset_on_close(socket_);
            shell_log(LogLevel::Warn, "shell: a page of window `" + route_.window_label +
                                          "` took none of its events for 30 s; its stream ended");
            return;
        }
        wait_until(stalled_since_ ? *stalled_since_ + SEND_DEADLINE : last_sent_ + KEEPALIVE_EVERY,
                   WakeOn::ReadyOrStop);
    }
}

bool EventStream::open() {
    const std::string_view head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
    if (send_all(socket_, head, PageClock::now() + SEND_DEADLINE, host_.stopping) !=
        SendOutcome::Sent)
        return false;
    last_sent_ = PageClock::now();
    ready_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ready_) {
        shell_log(LogLevel::Warn, "shell: page host cannot wait on an event stream: error " +
                                      std::to_string(::GetLastError()));
        return false;
    }
    const HANDLE ready = ready_.get();
    messages_ = host_.setup.sessions->open_stream(route_.page_id, route_.window_label,
                                                  [ready] { ::SetEvent(ready); });
    // The first look at the socket comes before the first wait, so a page
    // that left before the selection is seen all the same.
    if (::WSAEventSelect(socket_, ready, FD_READ | FD_CLOSE | FD_WRITE) != 0) {
        shell_log(LogLevel::Warn,
                  "shell: page host cannot wait on an event stream: " + wsa_error_text());
        return false;
    }
    return true;
}

// Reads and drops what the page sent (a stream carries nothing its way);
// false once the page has closed or broken the connection.
bool EventStream::peer_still_there() {
    char buffer[512];
    for (;;) {
        const int n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n > 0)
            continue;
        return n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK;
    }
}

// New messages join the outbox only once it has gone out: until then they
// wait in the table, whose bounds drop the oldest of a page that does not
// read. True when it took any.
bool EventStream::take_messages() {
    if (!outbox_.empty())
        return false;
    while (auto message = messages_->next(std::chrono::milliseconds(0)))
        outbox_ += *message;
    return !outbox_.empty();
}

EventStream::Flush EventStream::flush() {
    while (outbox_taken_ < outbox_.size()) {
        const std::size_t chunk = std::min<std::size_t>(outbox_.size() - outbox_taken_, 1 << 20);
        const int sent =
            ::send(socket_, outbox_.data() + outbox_taken_, static_cast<int>(chunk), 0);
        if (sent == SOCKET_ERROR) {
            if (::WSAGetLastError() != WSAEWOULDBLOCK)
                return Flush::Failed;
            if (!stalled_since_)
                stalled_since_ = PageClock::now();
            return Flush::Waiting;
        }
        outbox_taken_ += static_cast<std::size_t>(sent);
        last_sent_ = PageClock::now();
        stalled_since_.reset();
    }
    outbox_.clear();
    outbox_taken_ = 0;
    return Flush::Done;
}

void EventStream::wait_until(PageClock::time_point when, WakeOn wake_on) {
    const HANDLE events[] = {ready_.get(), host_.stop_event.get()};
    const auto wait = static_cast<DWORD>(time_until(when).count());
    ::WaitForMultipleObjects(wake_on == WakeOn::ReadyOrStop ? 2 : 1, events, FALSE, wait);
}

// The page is told that the program is ending, right after the message whose
// first bytes are already out (a message cut short would garble the frame),
// so that it can close its window; the messages behind it are dropped. It
// gets until the host's farewell deadline to take it, and no longer: a page
// that has not taken it by then has its stream reset, so that it can never
// take the stream's end for the end of a whole message.
void EventStream::say_farewell() {
    outbox_.resize(end_of_message_under_way(outbox_, outbox_taken_));
    outbox_ += FAREWELL;
    for (;;) {
        const Flush flushed = flush();
        if (flushed == Flush::Done)
            return;
        if (flushed == Flush::Failed || PageClock::now() >= host_.farewell_until) {
            reset_on_close(socket_);
            return;
        }
        wait_until(host_.farewell_until, WakeOn::Ready);
    }
}

}  // namespace shell
