// The accepting thread. It sleeps in one wait on two events: the host's stop
// event, and one network event that the listener and every connection this
// thread holds are selected onto. When the network event fires it is reset
// first and then every socket is looked at without waiting, so nothing that
// arrives meanwhile is missed. A socket found ready gets one bounded bite
// read (and, for an answer of this thread's under way, what it takes sent);
// one that may hold more sets the event again, so the thread comes round to
// it only after a look at every other socket, the deadlines and the stop:
// nobody can hold this thread by sending without end. The wait has a time
// limit only while this thread holds a connection; with none it sleeps until
// a connection comes or the host stops. A stop needs no message to arrive,
// only the event to be set.

#include "shell/page_host/doorkeeper.h"

#include <algorithm>

#include "shell/page_host/connection.h"
#include "shell/page_host/host.h"
#include "shell/page_host/http_answer.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

// Until its head is complete a connection has shown neither key nor Host, so
// it gets little time: a page sends its whole head at once.
constexpr auto HEAD_DEADLINE = std::chrono::seconds(2);
// Connections pushed out at a full host that still wait for their heads, and
// connections answered here, each held to this many; beyond it the oldest go.
constexpr std::size_t MAX_PUSHED_OUT = PageServer::MAX_CONNECTIONS;
constexpr std::size_t MAX_ANSWERED = PageServer::MAX_CONNECTIONS;
// Accepted at one look, so that the connections already held are looked at
// in between (the listener's notice comes again while more are pending).
constexpr int ACCEPT_BATCH = 16;
// Read from one socket at a time: a whole head's worth.
constexpr std::size_t READ_BITE = http::MAX_HEAD_BYTES;
// Taken in from one socket at one look, at most; what is left waits for the
// next look, after every other socket's.
constexpr std::size_t LOOK_BUDGET = 4 * READ_BITE;
// After a failed wait, before the next one: the failure is not spun on.
constexpr auto AFTER_FAILED_WAIT = std::chrono::milliseconds(250);

bool is_call(const Route& route) {
    return route.kind == Route::Kind::Invoke || route.kind == Route::Kind::FacilityCall;
}

// Which of the sockets are ready, looked at without waiting; on a failure
// all are taken as ready: one with nothing for us simply would block.
void look_at(std::vector<WSAPOLLFD>& polled) {
    if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), 0) == SOCKET_ERROR) {
        for (WSAPOLLFD& p : polled)
            p.revents = POLLRDNORM;
    }
}

// One bite of what the socket holds, into `bite`: how much came (0 when it
// had nothing), or none once the connection has ended, closed by its peer
// (then `closed` is set) or broken.
std::optional<std::size_t> read_bite(SOCKET s, std::vector<char>& bite, bool& closed) {
    const int n = ::recv(s, bite.data(), static_cast<int>(bite.size()), 0);
    if (n > 0)
        return static_cast<std::size_t>(n);
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    closed = n == 0;
    return std::nullopt;
}

}  // namespace

Doorkeeper::Doorkeeper(std::shared_ptr<PageHost> host, UniqueSocket listener,
                       tolvane::UniqueHandle network_event)
    : host_(std::move(host)),
      listener_(std::move(listener)),
      network_event_(std::move(network_event)),
      bite_(READ_BITE) {}

void Doorkeeper::run() noexcept {
    try {
        serve_until_stopped();
    } catch (...) {
        shell_log(LogLevel::Warn, "shell: page host stopped accepting after an error");
    }
    // What this thread still holds is closed with the listener: nobody will
    // serve it now.
    answered_.clear();
    pushed_out_.clear();
    arriving_.clear();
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

        bool more_waiting = answers_go_on();
        // Heads that have arrived go before newcomers, so that newcomers
        // cannot push them out.
        more_waiting |= heads_come_in(arriving_, true);
        more_waiting |= heads_come_in(pushed_out_, false);
        close_expired();
        more_waiting |= accept_newcomers();
        // A last look at everything before the thread sleeps: what came
        // while the look above was under way is not slept through, whether
        // or not its notice was posted.
        if (more_waiting || anything_ready())
            ::WSASetEvent(network_event_.get());
    }
}

// Until the nearest deadline of a connection held here; none when none is.
DWORD Doorkeeper::wait_timeout() const {
    std::optional<PageClock::time_point> nearest;
    const auto consider = [&](PageClock::time_point deadline) {
        nearest = nearest ? std::min(*nearest, deadline) : deadline;
    };
    for (const Arriving& a : arriving_)
        consider(a.deadline);
    for (const Arriving& a : pushed_out_)
        consider(a.deadline);
    for (const Answered& a : answered_)
        consider(a.deadline);
    return nearest ? static_cast<DWORD>(time_until(*nearest).count()) : WSA_INFINITE;
}

// Whether anything held here, the listener included, has news for this
// thread: what a look would take in, room for the rest of an answer, an end.
bool Doorkeeper::anything_ready() const {
    std::vector<WSAPOLLFD> polled;
    std::vector<SHORT> news;  // what counts as news, by socket
    const SHORT reads = POLLRDNORM | POLLHUP | POLLERR;
    const auto add = [&](SOCKET s, SHORT wanted, SHORT counted) {
        polled.push_back({s, wanted, 0});
        news.push_back(counted);
    };
    add(listener_.get(), POLLRDNORM, reads);
    for (const auto* list : {&arriving_, &pushed_out_}) {
        for (const Arriving& a : *list)
            add(a.socket.get(), POLLRDNORM, reads);
    }
    for (const Answered& a : answered_) {
        // A peer that closed keeps its hang-up: only room for the rest counts.
        const SHORT wanted = polled_for(a);
        add(a.socket.get(), wanted, SHORT((a.peer_closed ? 0 : reads) | (wanted & POLLWRNORM)));
    }
    if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), 0) == SOCKET_ERROR)
        return false;
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents & news[i])
            return true;
    }
    return false;
}

std::size_t Doorkeeper::holding_slots() const {
    return static_cast<std::size_t>(std::count_if(
        arriving_.begin(), arriving_.end(), [](const Arriving& a) { return bool(a.socket); }));
}

bool Doorkeeper::answers_go_on() {
    if (answered_.empty())
        return false;
    std::vector<WSAPOLLFD> polled;
    polled.reserve(answered_.size());
    for (const Answered& a : answered_)
        polled.push_back({a.socket.get(), polled_for(a), 0});
    look_at(polled);
    bool more_waiting = false;
    for (std::size_t i = 0; i < answered_.size(); ++i) {
        if (polled[i].revents != 0 && !go_on(answered_[i], more_waiting))
            drop(answered_[i]);
    }
    std::erase_if(answered_, [](const Answered& a) { return !a.socket; });
    return more_waiting;
}

// The heads of the list's connections come in; each that is whole, or can
// never be, is admitted. True when a socket may hold more than its bite.
bool Doorkeeper::heads_come_in(std::vector<Arriving>& list, bool held_slots) {
    if (list.empty())
        return false;
    std::vector<WSAPOLLFD> polled;
    polled.reserve(list.size());
    for (const Arriving& a : list)
        polled.push_back({a.socket.get(), POLLRDNORM, 0});
    look_at(polled);
    bool more_waiting = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (polled[i].revents == 0)
            continue;
        Arriving& a = list[i];
        std::optional<http::ParseOutcome> parsed = take_in(a, more_waiting);
        if (!parsed) {
            a.socket.reset();
        } else if (parsed->status != http::ParseOutcome::Status::Incomplete) {
            admit(std::exchange(a, {}), std::move(*parsed), held_slots);
        }
    }
    std::erase_if(list, [](const Arriving& a) { return !a.socket; });
    return more_waiting;
}

// Accepts what is pending, a few at a time. When every slot is taken, the
// oldest connection still waiting for its head gives its slot up: it is
// answered once its head comes, as a full host answers (the busy page for a
// page). Those being served never give way. True when more may be pending.
bool Doorkeeper::accept_newcomers() {
    bool more_waiting = false;
    for (int i = 0; i < ACCEPT_BATCH; ++i) {
        UniqueSocket socket(::accept(listener_.get(), nullptr, nullptr));
        // One that failed (reset before it was taken) is passed over; none
        // pending ends the batch, and arms the listener's notice again.
        if (!socket && ::WSAGetLastError() == WSAEWOULDBLOCK)
            return more_waiting;
        if (!socket)
            continue;
        // An accepted socket takes over the listener's selection; it is told
        // what it is waited on for here.
        if (::WSAEventSelect(socket.get(), network_event_.get(), FD_READ | FD_CLOSE) != 0)
            continue;
        if (!arriving_.empty() &&
            arriving_.size() + host_->connections.count() >= PageServer::MAX_CONNECTIONS) {
            pushed_out_.push_back(std::move(arriving_.front()));
            arriving_.erase(arriving_.begin());
            if (pushed_out_.size() > MAX_PUSHED_OUT) {
                answer(std::move(pushed_out_.front().socket), status_answer(503));
                pushed_out_.erase(pushed_out_.begin());
            }
        }
        Arriving a{std::move(socket), PageClock::now() + HEAD_DEADLINE, {}};
        // A page sends its whole head at once: it is served straight away.
        std::optional<http::ParseOutcome> parsed = take_in(a, more_waiting);
        if (!parsed)
            continue;
        if (parsed->status != http::ParseOutcome::Status::Incomplete) {
            admit(std::move(a), std::move(*parsed), true);
        } else {
            arriving_.push_back(std::move(a));
        }
    }
    more_waiting = true;
    return more_waiting;
}

void Doorkeeper::close_expired() {
    const auto now = PageClock::now();
    for (Arriving& a : arriving_) {
        // Left alone after part of a head: told so; after nothing at all, a
        // connection is simply closed.
        if (now >= a.deadline && !a.bytes.empty())
            answer(std::move(a.socket), status_answer(408));
        else if (now >= a.deadline)
            a.socket.reset();
    }
    std::erase_if(arriving_, [](const Arriving& a) { return !a.socket; });
    // One pushed out was told nothing yet; its slot went to a busy host.
    for (Arriving& a : pushed_out_) {
        if (now >= a.deadline)
            answer(std::move(a.socket), status_answer(a.bytes.empty() ? 503 : 408));
    }
    std::erase_if(pushed_out_, [](const Arriving& a) { return !a.socket; });
    for (Answered& a : answered_) {
        if (now >= a.deadline)
            drop(a);
    }
    std::erase_if(answered_, [](const Answered& a) { return !a.socket; });
}

// Takes in what has arrived, without waiting, until the socket would block
// (which arms its notice again), the head is whole, or the look's budget is
// spent. The outcome of the head so far; none once the peer has gone.
std::optional<http::ParseOutcome> Doorkeeper::take_in(Arriving& a, bool& more_waiting) {
    for (std::size_t taken = 0;;) {
        bool closed = false;
        const auto got = read_bite(a.socket.get(), bite_, closed);
        if (!got)
            return std::nullopt;
        a.bytes.append(bite_.data(), *got);
        http::ParseOutcome parsed = http::parse_request_head(a.bytes);
        taken += *got;
        if (*got == 0 || parsed.status != http::ParseOutcome::Status::Incomplete)
            return parsed;
        if (taken >= LOOK_BUDGET) {
            more_waiting = true;
            return parsed;
        }
    }
}

// What a connection whose head has come gets: a thread of its own, or its
// answer from here. Who asks is known from the head alone, so nobody without
// the key gets a thread of ours or makes us wait for a body.
void Doorkeeper::admit(Arriving a, http::ParseOutcome parsed, bool held_slot) {
    if (parsed.status == http::ParseOutcome::Status::Bad) {
        answer(std::move(a.socket), status_answer(parsed.http_status));
        return;
    }
    Route route = route_request(parsed.request, host_->routes);
    if (route.kind == Route::Kind::Refused) {
        answer(std::move(a.socket), status_answer(route.status));
        return;
    }
    // Never a thread beyond the limit: a busy host says so to each newcomer.
    // One that gave its slot up may take one only if nobody holds it.
    const std::size_t taken = host_->connections.count() + (held_slot ? 0 : holding_slots());
    if (taken >= PageServer::MAX_CONNECTIONS) {
        answer_busy(std::move(a.socket), route);
        return;
    }
    if (route.kind == Route::Kind::EventStream &&
        host_->connections.streams() >= PageHost::MAX_STREAMS) {
        answer(std::move(a.socket), status_answer(503));
        return;
    }
    // A large call takes its least cost from the budget before it gets a
    // thread: under Wine every thread keeps about a megabyte, so calls the
    // budget would refuse after their body must not each hold one while the
    // body arrives.
    BodyBudget::Lease lease = host_->bodies.lease();
    if (is_call(route) && parsed.request.content_length > BodyBudget::FREE_BYTES &&
        !lease.resize(least_parsed_cost(parsed.request.content_length))) {
        answer(std::move(a.socket), status_answer(503));
        return;
    }
    // The serving thread waits on its socket itself.
    if (!leave_selection(a.socket.get()))
        return;
    if (!start_connection(
            host_, a.socket,
            {std::move(a.bytes), std::move(parsed.request), std::move(route), std::move(lease)})) {
        answer(std::move(a.socket), status_answer(503));
    }
}

// How a host with every connection served answers a newcomer from its head:
// a page file as any other time, but for an HTML page, which gets the page
// that says the host is busy and loads the one asked for by itself once
// there is room (a page's script, style or picture refused would leave it
// broken for good, and they are small and in memory); anything else 503.
void Doorkeeper::answer_busy(UniqueSocket socket, const Route& route) {
    if (route.kind != Route::Kind::PageFile) {
        answer(std::move(socket), status_answer(503));
    } else if (is_html_path(route.file_path)) {
        const std::string_view busy = host_->busy_answer;
        answer(std::move(socket), route.head_only ? busy.substr(0, host_->busy_answer_head) : busy);
    } else {
        answer(std::move(socket), kept_page_file(route));
    }
}

std::string_view Doorkeeper::kept_page_file(const Route& route) {
    auto kept = kept_page_files_.find(route.file_path);
    if (kept == kept_page_files_.end()) {
        // Only the table's own files are kept, so what is kept stays bounded.
        if (host_->setup.pages.find(route.file_path) == nullptr)
            return status_answer(404);
        PageFileAnswer made =
            page_file_answer(host_->setup.pages, route.file_path, host_->setup.scripts);
        if (!made.problem.empty()) {
            shell_log(LogLevel::Warn, "shell: page file " + route.file_path + ": " + made.problem);
            return status_answer(500);
        }
        kept = kept_page_files_.emplace(route.file_path, std::move(made)).first;
    }
    return kept->second.for_request(route.head_only);
}

// The answer goes out as far as the socket takes it at once (all of it, for
// most answers, on a fresh connection); the rest as the socket takes it.
void Doorkeeper::answer(UniqueSocket socket, std::string_view text) {
    if (!socket ||
        ::WSAEventSelect(socket.get(), network_event_.get(), FD_READ | FD_WRITE | FD_CLOSE) != 0)
        return;
    Answered a{std::move(socket), PageClock::now() + ANSWER_DEADLINE, text};
    bool more_waiting = false;
    if (!send_rest(a) || !drain(a, more_waiting))
        return;
    answered_.push_back(std::move(a));
    if (more_waiting)
        ::WSASetEvent(network_event_.get());
    while (answered_.size() > MAX_ANSWERED) {
        drop(answered_.front());
        answered_.pop_front();
    }
}

// Sends what the socket takes of the answer; once all of it has gone, the
// connection has a little while left to read it. False when it failed.
bool Doorkeeper::send_rest(Answered& a) {
    if (a.unsent.empty())
        return true;
    const auto sent = send_some(a.socket.get(), a.unsent);
    if (!sent)
        return false;
    a.unsent.remove_prefix(*sent);
    if (a.unsent.empty()) {
        ::shutdown(a.socket.get(), SD_SEND);
        a.deadline = std::min(a.deadline, PageClock::now() + LINGER_FOR);
    }
    return true;
}

// Reads what the peer still sends, and drops it, until the socket would
// block (which arms its notice again) or the look's budget is spent. False
// when the connection is done: broken, or closed by a peer that has all its
// answer.
bool Doorkeeper::drain(Answered& a, bool& more_waiting) {
    for (std::size_t taken = 0; !a.peer_closed;) {
        const auto got = read_bite(a.socket.get(), bite_, a.peer_closed);
        if (!got) {
            // A peer that only stopped sending may still be reading the rest.
            return a.peer_closed && !a.unsent.empty();
        }
        taken += *got;
        if (*got == 0)
            break;
        if (taken >= LOOK_BUDGET) {
            more_waiting = true;
            break;
        }
    }
    return true;
}

bool Doorkeeper::go_on(Answered& a, bool& more_waiting) {
    return send_rest(a) && drain(a, more_waiting);
}

// What a connection answered here is looked at for: what it still sends, until
// it has closed, and room for the rest of its answer.
SHORT Doorkeeper::polled_for(const Answered& a) {
    const SHORT reads = a.peer_closed ? 0 : POLLRDNORM;
    return a.unsent.empty() ? reads : SHORT(reads | POLLWRNORM);
}

// Closes the connection; an answer it has not all taken is cut with a reset,
// never ended as if it were whole.
void Doorkeeper::drop(Answered& a) {
    if (a.socket && !a.unsent.empty())
        reset_on_close(a.socket.get());
    a.socket.reset();
}

}  // namespace shell
