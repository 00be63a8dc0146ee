// The accepting thread. It sleeps in one wait on two events: the host's stop
// event, and one network event that the listener and every connection still
// waiting for its head are selected onto (FD_ACCEPT, FD_READ, FD_CLOSE). When
// the network event fires it is reset first and then every socket is looked
// at without waiting, so nothing that arrives meanwhile is missed: each socket
// found ready is read until it would block, which arms its notice again. The
// wait has a time limit only while a connection waits for its head or lingers
// after a refusal; with nothing waiting it sleeps until a connection comes or
// the host stops. A stop needs no message to arrive, only the event to be set.

#include "shell/page_host/doorkeeper.h"

#include <algorithm>

#include "shell/page_host/connection.h"
#include "shell/page_host/content.h"
#include "shell/page_host/host.h"
#include "shell/page_host/http_answer.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

// Until its head is complete a connection has shown neither key nor Host, so
// it gets little time: a page sends its whole head at once.
constexpr auto HEAD_DEADLINE = std::chrono::seconds(2);
// After a refusal the rest of an unread body is taken in for this long, so
// that closing does not reset the connection before the answer is read.
constexpr auto LINGER_FOR = std::chrono::milliseconds(500);
// Refused connections kept to let their answers be read, at most.
constexpr std::size_t MAX_LINGERING = PageServer::MAX_CONNECTIONS;
// Accepted at a time, so that the heads already waiting are read in between.
constexpr int ACCEPT_BATCH = 16;
// After a failed wait, before the next one: the failure is not spun on.
constexpr auto AFTER_FAILED_WAIT = std::chrono::milliseconds(250);

bool is_call(const Route& route) {
    return route.kind == Route::Kind::Invoke || route.kind == Route::Kind::FacilityCall;
}

}  // namespace

Doorkeeper::Doorkeeper(std::shared_ptr<PageHost> host, UniqueSocket listener,
                       tolvane::UniqueHandle network_event)
    : host_(std::move(host)),
      listener_(std::move(listener)),
      network_event_(std::move(network_event)) {}

void Doorkeeper::run() noexcept {
    try {
        serve_until_stopped();
    } catch (...) {
        shell_log(LogLevel::Warn, "shell: page host stopped accepting after an error");
    }
    // What still waits for its head is closed with the listener: nobody
    // will serve it now.
    waiting_.clear();
    listener_.reset();
    host_->accepting_ended();
}

void Doorkeeper::serve_until_stopped() {
    if (::WSAEventSelect(listener_.get(), network_event_.get(), FD_ACCEPT) != 0) {
        shell_log(LogLevel::Warn,
                  "shell: page host cannot wait for connections: " + wsa_error_text());
        return;
    }
    const HANDLE events[] = {host_->stop_event.get(), network_event_.get()};
    std::vector<WSAPOLLFD> polled;
    while (!host_->stopping) {
        const DWORD woke = ::WSAWaitForMultipleEvents(2, events, FALSE, wait_timeout(), FALSE);
        if (host_->stopping || woke == WSA_WAIT_EVENT_0)
            return;
        if (woke == WSA_WAIT_FAILED) {
            shell_log(LogLevel::Warn,
                      "shell: page host cannot wait for requests: " + wsa_error_text());
            if (::WaitForSingleObject(events[0], static_cast<DWORD>(AFTER_FAILED_WAIT.count())) ==
                WAIT_OBJECT_0)
                return;
        }
        ::WSAResetEvent(network_event_.get());

        polled.clear();
        polled.push_back({listener_.get(), POLLRDNORM, 0});
        for (const Waiting& w : waiting_)
            polled.push_back({w.socket.get(), POLLRDNORM, 0});
        if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), 0) == SOCKET_ERROR) {
            // Looked at as if all were ready: a socket with nothing to read
            // simply would block.
            for (WSAPOLLFD& p : polled)
                p.revents = POLLRDNORM;
        }
        // Heads that have arrived go first, so that newcomers cannot push
        // them out.
        for (std::size_t i = waiting_.size(); i-- > 0;) {
            if (polled[i + 1].revents != 0 && read_head(waiting_[i]))
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        close_expired();
        if (polled[0].revents != 0)
            admit();
    }
}

// Until the nearest deadline of a waiting connection; none when nothing waits.
DWORD Doorkeeper::wait_timeout() const {
    if (waiting_.empty())
        return WSA_INFINITE;
    auto nearest = waiting_.front().deadline;
    for (const Waiting& w : waiting_)
        nearest = std::min(nearest, w.deadline);
    return static_cast<DWORD>(time_until(nearest).count());
}

void Doorkeeper::close_expired() {
    const auto now = PageClock::now();
    std::erase_if(waiting_, [&](const Waiting& w) {
        if (now < w.deadline)
            return false;
        if (!w.refused && !w.bytes.empty())
            send_now(w.socket.get(), status_answer(408));
        return true;
    });
}

// Accepts what is pending, a few at a time so that the heads already waiting
// are read in between (the listener's notice comes again while connections
// are pending). When every slot is taken, the oldest connection still waiting
// for its head gives way, told that the host is busy; those being served
// never do. A newcomer that finds every slot served is answered from its head
// as soon as it has one: 503, or for a page the busy page. So every newcomer
// gets an answer, and a page tells a busy host from a gone one by it.
void Doorkeeper::admit() {
    for (int i = 0; i < ACCEPT_BATCH; ++i) {
        Waiting w{UniqueSocket(::accept(listener_.get(), nullptr, nullptr)),
                  PageClock::now() + HEAD_DEADLINE,
                  {}};
        if (!w.socket)
            return;
        // An accepted socket takes over the listener's selection; it is told
        // what it is waited on for here.
        if (::WSAEventSelect(w.socket.get(), network_event_.get(), FD_READ | FD_CLOSE) != 0)
            continue;
        if (waiting_for_heads() + host_->connections.count() >= PageServer::MAX_CONNECTIONS) {
            const auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                                             [](const Waiting& other) { return !other.refused; });
            if (oldest != waiting_.end())
                refuse(*oldest, status_answer(503));
        }
        // A page sends its whole head at once: it is served straight away.
        if (!read_head(w))
            waiting_.push_back(std::move(w));
        // Refused connections linger only to let their answer be read; past
        // a bound the oldest, answered long enough ago, are closed.
        while (waiting_.size() - waiting_for_heads() > MAX_LINGERING) {
            waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                        [](const Waiting& other) { return other.refused; }));
        }
    }
}

std::size_t Doorkeeper::waiting_for_heads() const {
    return static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(),
                                                  [](const Waiting& w) { return !w.refused; }));
}

// Takes in what has arrived, without waiting. True when the connection is
// done waiting: handed to a thread of its own, or closed.
bool Doorkeeper::read_head(Waiting& w) {
    char buffer[8192];
    for (;;) {
        const int n = ::recv(w.socket.get(), buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return ::WSAGetLastError() != WSAEWOULDBLOCK;
        if (w.refused)
            continue;
        w.bytes.append(buffer, static_cast<std::size_t>(n));
        http::ParseOutcome parsed = http::parse_request_head(w.bytes);
        if (parsed.status == http::ParseOutcome::Status::Incomplete)
            continue;
        // Who asks is known from the head alone: a refusal is answered here,
        // so nobody without the key gets a thread of ours or makes us wait
        // for a body.
        if (parsed.status == http::ParseOutcome::Status::Bad) {
            refuse(w, status_answer(parsed.http_status));
            continue;
        }
        Route route = route_request(parsed.request, host_->routes);
        if (route.kind == Route::Kind::Refused) {
            refuse(w, status_answer(route.status));
            continue;
        }
        // Never a thread beyond the limit: a busy host says so to each
        // newcomer. A page asked for then gets a page that says so too and
        // tries again by itself; the bare status would be a dead window.
        if (host_->connections.count() >= PageServer::MAX_CONNECTIONS) {
            if (route.kind == Route::Kind::PageFile && is_html_path(route.file_path)) {
                const std::string_view busy = host_->busy_answer;
                refuse(w, route.head_only ? busy.substr(0, host_->busy_answer_head) : busy);
            } else {
                refuse(w, status_answer(503));
            }
            continue;
        }
        if (route.kind == Route::Kind::EventStream &&
            host_->connections.streams() >= PageHost::MAX_STREAMS) {
            refuse(w, status_answer(503));
            continue;
        }
        // A large call takes its least cost from the budget before it gets a
        // thread: under Wine every thread keeps about a megabyte, so calls the
        // budget would refuse after their body must not each hold one while
        // the body arrives.
        BodyBudget::Lease lease = host_->bodies.lease();
        if (is_call(route) && parsed.request.content_length > BodyBudget::FREE_BYTES &&
            !lease.resize(least_parsed_cost(parsed.request.content_length))) {
            refuse(w, status_answer(503));
            continue;
        }
        // The serving thread waits on its socket itself.
        if (!leave_selection(w.socket.get()))
            return true;
        // Without a thread the connection is closed with its entry.
        start_connection(
            host_, w.socket,
            {std::move(w.bytes), std::move(parsed.request), std::move(route), std::move(lease)});
        return true;
    }
}

// The answer goes out at once, as far as the socket takes it without
// waiting (all of it, for answers this small, on a fresh connection); the
// rest of the request is then read and dropped for a little while, so that
// its unread bytes do not turn our close into a reset that loses the answer.
void Doorkeeper::refuse(Waiting& w, std::string_view answer) {
    send_now(w.socket.get(), answer);
    ::shutdown(w.socket.get(), SD_SEND);
    w.refused = true;
    std::string().swap(w.bytes);
    w.deadline = PageClock::now() + LINGER_FOR;
}

void Doorkeeper::send_now(SOCKET s, std::string_view answer) const {
    send_all(s, answer, PageClock::now(), host_->stopping);
}

}  // namespace shell
