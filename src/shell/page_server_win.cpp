#include "shell/page_server.h"

#include <ws2tcpip.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/body_budget.h"
#include "shell/page_content.h"
#include "shell/shell_log.h"
#include "shell/win_handles.h"

namespace shell {
namespace {

// Until its head is complete a connection has shown neither key nor Host, so
// it gets little time: a page sends its whole head at once.
constexpr auto HEAD_DEADLINE = std::chrono::seconds(2);
// A key holder's body may take longer to arrive.
constexpr auto BODY_DEADLINE = std::chrono::seconds(10);
// After a refusal the rest of an unread body is taken in for this long, so
// that closing does not reset the connection before the answer is read.
constexpr auto LINGER_FOR = std::chrono::milliseconds(500);
constexpr auto KEEPALIVE_EVERY = std::chrono::seconds(15);
// When the host stops, every event stream is sent this last frame, so that its
// page knows the program has ended and is not merely unreachable. Its `event`
// field sets it apart from the page's own events, which are `data:` blocks alone.
constexpr std::string_view EXIT_FRAME = "event: exit\ndata: {}\n\n";
// How long the stop waits for those frames to leave before it closes the
// sockets; a page that does not read holds it no longer.
constexpr auto EXIT_FRAME_WAIT = std::chrono::milliseconds(500);
// How often a connection's thread looks again while a body arrives or a bridge
// call is answered; a connection at rest sleeps until something happens.
constexpr auto POLL_EVERY = std::chrono::milliseconds(250);
constexpr int ACCEPT_BATCH = 16;
// Bodies and their parsed trees of all bridge calls under way together.
constexpr std::size_t BODY_BUDGET_BYTES = 32 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

std::string wsa_error_text() {
    return "Winsock error " + std::to_string(::WSAGetLastError());
}

bool send_all(SOCKET s, std::string_view data) {
    while (!data.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
        const int sent = ::send(s, data.data(), chunk, 0);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Waits until the socket has bytes (or its peer closed) for at most `wait`.
bool wait_readable(SOCKET s, std::chrono::milliseconds wait) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{static_cast<long>(wait.count() / 1000),
               static_cast<long>((wait.count() % 1000) * 1000)};
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

// Whether the peer has closed (or broken) the connection; any bytes it sends
// on an event stream are read and ignored.
bool peer_gone(SOCKET s) {
    if (!wait_readable(s, std::chrono::milliseconds(0)))
        return false;
    char buffer[512];
    return ::recv(s, buffer, sizeof buffer, 0) <= 0;
}

// Until the given time, rounded up so that a wait does not end just before it.
std::chrono::milliseconds time_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::string response_head(int status, std::string_view content_type, std::size_t length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    head += http::status_text(status);
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: " + std::to_string(length);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

void send_response(SOCKET s, int status, std::string_view content_type, std::string_view body,
                   bool head_only = false) {
    std::string out = response_head(status, content_type, body.size());
    if (!head_only)
        out += body;
    send_all(s, out);
}

void send_status(SOCKET s, int status) {
    send_response(s, status, "text/plain; charset=utf-8", http::status_text(status));
}

}  // namespace

struct PageServer::State : std::enable_shared_from_this<PageServer::State> {
    PageServerSetup setup;
    RouteConfig routes;
    UniqueSocket listener;
    // A datagram socket connected to itself, so that only we can send to it:
    // stop() sends it a byte to end the doorkeeper's wait.
    UniqueSocket wake;
    std::thread doorkeeper;  // accepts, and reads heads until they are complete
    std::atomic<bool> stopping{false};
    bool winsock_started = false;

    BodyBudget bodies{BODY_BUDGET_BYTES};

    // A connection that has not yet sent a complete request head. Only the
    // doorkeeper thread holds these: a connection gets a thread of its own
    // only once it has shown a request, so idle ones cost next to nothing.
    struct Waiting {
        UniqueSocket socket;
        Clock::time_point deadline;  // for the head; after a refusal, for the rest
        std::string bytes;
        bool refused = false;  // answered: what still comes is read and dropped
    };

    std::mutex lock;  // guards serving, streams and stopped_once
    std::condition_variable all_closed;
    std::set<SOCKET> serving;  // connections with a thread of their own
    std::set<SOCKET> streams;  // those of them that carry an event stream
    bool stopped_once = false;

    std::size_t serving_count() {
        std::lock_guard guard(lock);
        return serving.size();
    }

    void doorkeeper_main() noexcept {
        std::vector<Waiting> waiting;  // oldest first
        try {
            std::vector<WSAPOLLFD> polled;
            constexpr std::size_t FIRST_WAITING = 2;  // after the listener and the wake socket
            while (!stopping) {
                polled.clear();
                polled.push_back({listener.get(), POLLRDNORM, 0});
                polled.push_back({wake.get(), POLLRDNORM, 0});
                for (const Waiting& w : waiting)
                    polled.push_back({w.socket.get(), POLLRDNORM, 0});
                // Nothing to do before the nearest deadline unless a socket
                // wakes us: with no connection waiting, we sleep until one comes.
                const int ready = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()),
                                            poll_timeout(waiting));
                if (stopping)
                    break;
                if (ready == SOCKET_ERROR) {
                    shell_log(LogLevel::Warn,
                              "shell: page host cannot wait for requests: " + wsa_error_text());
                    std::this_thread::sleep_for(POLL_EVERY);
                }
                if (polled[1].revents != 0)
                    drain(wake.get());
                // Heads that have arrived go first, so that newcomers cannot
                // push them out.
                for (std::size_t i = waiting.size(); i-- > 0;) {
                    if (polled[i + FIRST_WAITING].revents != 0 && read_head(waiting[i]))
                        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
                }
                const auto now = Clock::now();
                std::erase_if(waiting, [&](const Waiting& w) {
                    if (now < w.deadline)
                        return false;
                    if (!w.refused && !w.bytes.empty())
                        send_status(w.socket.get(), 408);
                    return true;
                });
                if (polled[0].revents != 0)
                    admit(waiting);
            }
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: page host stopped accepting after an error");
        }
    }

    // Milliseconds until the nearest deadline of a waiting connection; none
    // (-1, no time limit) when nothing waits.
    static INT poll_timeout(const std::vector<Waiting>& waiting) {
        if (waiting.empty())
            return -1;
        auto nearest = waiting.front().deadline;
        for (const Waiting& w : waiting)
            nearest = std::min(nearest, w.deadline);
        return static_cast<INT>(time_until(nearest).count());
    }

    static void drain(SOCKET s) {
        char buffer[64];
        while (::recv(s, buffer, sizeof buffer, 0) > 0) {
        }
    }

    // Accepts what is pending, a few at a time so that the heads already
    // waiting are read in between. When every slot is taken the oldest
    // connection still waiting for its head gives way; those being served
    // never do, and with all of them busy the newcomer is turned away.
    void admit(std::vector<Waiting>& waiting) {
        for (int i = 0; i < ACCEPT_BATCH; ++i) {
            Waiting w{UniqueSocket(::accept(listener.get(), nullptr, nullptr)),
                      Clock::now() + HEAD_DEADLINE,
                      {}};
            if (!w.socket)
                return;
            if (waiting.size() + serving_count() >= MAX_CONNECTIONS) {
                if (waiting.empty()) {
                    turn_away(w.socket.get());
                    continue;  // closes it
                }
                waiting.erase(waiting.begin());
            }
            // A page sends its whole head at once: it is served straight away.
            if (!read_head(w))
                waiting.push_back(std::move(w));
        }
    }

    // A full host still answers, so that a page whose requests are turned away
    // can tell a busy host from one that is gone (which refuses connections).
    // The head the newcomer has sent is taken in first (once, without
    // waiting), so that our close does not become a reset that loses the answer.
    static void turn_away(SOCKET s) {
        char buffer[8192];
        ::recv(s, buffer, sizeof buffer, 0);
        send_status(s, 503);
        ::shutdown(s, SD_SEND);
    }

    // Takes in what has arrived, without waiting. True when the connection is
    // done waiting: handed to a thread of its own, or closed.
    bool read_head(Waiting& w) {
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
            // Who asks is known from the head alone: a refusal is answered
            // here, so nobody without the key gets a thread of ours or makes
            // us wait for a body.
            if (parsed.status == http::ParseOutcome::Status::Bad) {
                refuse_waiting(w, parsed.http_status);
                continue;
            }
            Route route = route_request(parsed.request, routes);
            if (route.kind == Route::Kind::Refused) {
                refuse_waiting(w, route.status);
                continue;
            }
            // A large call takes its least cost from the budget before it
            // gets a thread: under Wine every thread keeps about a megabyte,
            // so calls the budget would refuse after their body must not
            // each hold one while the body arrives.
            BodyBudget::Lease lease = bodies.lease();
            const bool call =
                route.kind == Route::Kind::Invoke || route.kind == Route::Kind::FacilityCall;
            if (call && parsed.request.content_length > BodyBudget::FREE_BYTES &&
                !lease.resize(least_parsed_cost(parsed.request.content_length))) {
                refuse_waiting(w, 503);
                continue;
            }
            start_serving(w, std::move(parsed), std::move(route), std::move(lease));
            return true;
        }
    }

    // The answer goes out at once; the rest of the request is then read and
    // dropped for a little while, so that its unread bytes do not turn our
    // close into a reset that loses the answer. Meanwhile the connection
    // still gives way to newer ones.
    void refuse_waiting(Waiting& w, int status) {
        send_status(w.socket.get(), status);
        ::shutdown(w.socket.get(), SD_SEND);
        w.refused = true;
        std::string().swap(w.bytes);
        w.deadline = Clock::now() + LINGER_FOR;
    }

    void start_serving(Waiting& w, http::ParseOutcome parsed, Route route,
                       BodyBudget::Lease lease) {
        // The listener's non-blocking mode is inherited; the serving thread waits.
        u_long blocking = 0;
        ::ioctlsocket(w.socket.get(), FIONBIO, &blocking);
        const SOCKET raw = w.socket.get();
        {
            std::lock_guard guard(lock);
            serving.insert(raw);
        }
        try {
            std::thread([self = shared_from_this(), raw, bytes = std::move(w.bytes),
                         parsed = std::move(parsed), route = std::move(route),
                         lease = std::move(lease)]() mutable noexcept {
                self->connection_main(raw, std::move(bytes), parsed.request, route,
                                      std::move(lease));
            }).detach();
            w.socket.release();
        } catch (...) {
            std::lock_guard guard(lock);
            serving.erase(raw);
        }
    }

    void connection_main(SOCKET raw, std::string bytes, const http::Request& request,
                         const Route& route, BodyBudget::Lease lease) noexcept {
        UniqueSocket conn(raw);
        try {
            serve(raw, std::move(bytes), request, route, std::move(lease));
        } catch (const std::exception& e) {
            shell_log(LogLevel::Warn,
                      std::string("shell: page host connection failed: ") + e.what());
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: page host connection failed");
        }
        ::shutdown(raw, SD_BOTH);
        std::lock_guard guard(lock);
        // Closed only once out of the table: the doorkeeper may be given its
        // number for the next connection at once.
        serving.erase(raw);
        conn.reset();
        if (serving.empty())
            all_closed.notify_all();
    }

    // Reads until `done` says the bytes suffice, waiting at most until the
    // deadline; false when the time ran out, the peer left or we stop.
    bool read_until(SOCKET s, std::string& bytes, Clock::time_point deadline,
                    const std::function<bool()>& done) {
        char buffer[8192];
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (stopping || left.count() <= 0)
                return false;
            if (!wait_readable(s, std::min(left, POLL_EVERY)))
                continue;
            const int n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Answers, then takes in what the peer still sends for a little while, so
    // that its unread bytes do not turn our close into a reset that loses the
    // answer.
    void refuse(SOCKET s, int status) {
        send_status(s, status);
        ::shutdown(s, SD_SEND);
        const auto until = Clock::now() + LINGER_FOR;
        char buffer[8192];
        std::size_t taken = 0;
        while (taken <= http::MAX_BODY_BYTES && Clock::now() < until &&
               wait_readable(s, POLL_EVERY)) {
            const int n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            taken += static_cast<std::size_t>(n);
        }
    }

    // `lease` holds what the doorkeeper took for a large call's body.
    void serve(SOCKET s, std::string bytes, const http::Request& request, const Route& route,
               BodyBudget::Lease lease) {
        switch (route.kind) {
            case Route::Kind::Refused:
                refuse(s, route.status);
                return;
            case Route::Kind::PageFile:
                serve_file(s, route);
                return;
            case Route::Kind::EventStream:
                serve_stream(s, route);
                return;
            case Route::Kind::Invoke:
            case Route::Kind::FacilityCall:
                break;
        }

        // The body is read into the buffer that holds the head, which is then
        // dropped from its front, so that the body is never held twice.
        const std::size_t whole = request.head_size + request.content_length;
        bytes.reserve(whole);
        if (!read_until(s, bytes, Clock::now() + BODY_DEADLINE,
                        [&] { return bytes.size() >= whole; })) {
            if (!stopping)
                send_status(s, 408);
            return;
        }
        bytes.resize(whole);
        bytes.erase(0, request.head_size);
        const std::size_t cost = parsed_cost_estimate(bytes);
        if (cost > BodyBudget::FREE_BYTES && !lease.resize(cost)) {
            send_status(s, cost > bodies.capacity() ? 413 : 503);
            return;
        }
        serve_call(s, route, std::move(bytes), std::move(lease));
    }

    void serve_file(SOCKET s, const Route& route) {
        const PageFile* file = setup.pages.find(route.file_path);
        if (file == nullptr) {
            send_status(s, 404);
            return;
        }
        auto content = brotli_decompress(file->brotli);
        if (!content) {
            shell_log(LogLevel::Warn,
                      "shell: page file " + route.file_path + ": " + content.error());
            send_status(s, 500);
            return;
        }
        std::string bytes = std::move(content).value();
        if (is_html_path(route.file_path))
            bytes = inject_scripts(bytes, setup.scripts);
        send_response(s, 200, content_type_for(route.file_path), bytes, route.head_only);
    }

    // The lease moves into the call with the parsed arguments: a page that
    // leaves before the answer gets the budget back only once the loop has
    // run or dropped its call, so that calls waiting behind a busy loop stay
    // counted.
    void serve_call(SOCKET s, const Route& route, std::string body, BodyBudget::Lease lease) {
        auto parsed = tolvane::json::parse(body);
        const std::size_t body_bytes = body.size();
        std::string().swap(body);
        // What is left of the estimate once the body is gone bounds the tree.
        if (lease.held() > body_bytes)
            lease.resize(lease.held() - body_bytes);
        if (!parsed || !parsed.value().is_object()) {
            send_status(s, 400);
            return;
        }
        tolvane::json::Value& request = parsed.value();
        BridgeCall call;
        call.window_label = route.window_label;
        call.page_id = route.page_id;
        call.from_local_page = route.from_local_page;
        std::string name;
        if (route.kind == Route::Kind::Invoke) {
            const auto* cmd = request.find("cmd");
            if (cmd == nullptr || !cmd->is_string()) {
                send_status(s, 400);
                return;
            }
            call.kind = BridgeCall::Kind::Invoke;
            call.command = cmd->text;
            name = call.command;
        } else {
            const auto* group = request.find("group");
            const auto* operation = request.find("operation");
            if (group == nullptr || !group->is_string() || operation == nullptr ||
                !operation->is_string()) {
                send_status(s, 400);
                return;
            }
            call.kind = BridgeCall::Kind::Facility;
            call.group = group->text;
            call.operation = operation->text;
            name = call.group + "." + call.operation;
        }
        const auto* args = request.find("args");
        if (args != nullptr && !args->is_null() && !args->is_object()) {
            send_status(s, 400);
            return;
        }
        if (args != nullptr && args->is_object()) {
            // Moved, not copied: the tree may be large.
            call.args = std::move(const_cast<tolvane::json::Value&>(*args));
            request = tolvane::json::Value{};
        }
        call.args.kind = tolvane::json::Kind::Object;

        struct Answer {
            std::mutex lock;
            std::condition_variable ready;
            bool done = false;
            bool ok = false;
            std::string json;
        };
        auto answer = std::make_shared<Answer>();
        call.budget_lease = std::move(lease);
        call.resolver = Resolver(name, [answer](bool ok, std::string json) {
            std::lock_guard guard(answer->lock);
            answer->done = true;
            answer->ok = ok;
            answer->json = std::move(json);
            answer->ready.notify_all();
        });
        setup.call_sink(std::move(call));  // the only resolver copy travels with the call

        std::unique_lock guard(answer->lock);
        while (!answer->ready.wait_for(guard, POLL_EVERY, [&] { return answer->done; })) {
            if (stopping || peer_gone(s))
                return;
        }
        std::string reply = answer->ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
        reply += answer->json;
        reply += '}';
        guard.unlock();
        send_response(s, 200, "application/json", reply);
    }

    void serve_stream(SOCKET s, const Route& route) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
        if (!send_all(s, head))
            return;
        // Set when a message is queued for the page, the table stops, or
        // (while selected for it) the page sends or goes away.
        tolvane::UniqueHandle ready(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!ready) {
            shell_log(LogLevel::Warn, "shell: page host cannot wait on an event stream: error " +
                                          std::to_string(::GetLastError()));
            return;
        }
        const HANDLE ready_event = ready.get();
        auto stream = setup.sessions->open_stream(route.page_id, route.window_label,
                                                  [ready_event] { ::SetEvent(ready_event); });
        // The socket is selected onto the same event, which makes it
        // non-blocking: what does not go out at once is sent with the
        // selection dropped, as a slow page is waited for. After each
        // selection, and whenever the event was set, the socket is looked at:
        // a close that came before the selection would not set it.
        const auto select_socket = [&]() -> bool {
            if (::WSAEventSelect(s, ready_event, FD_READ | FD_CLOSE) == 0)
                return true;
            shell_log(LogLevel::Warn,
                      "shell: page host cannot wait on an event stream: " + wsa_error_text());
            return false;
        };
        bool look = true;
        const auto send_selected = [&](std::string_view data) -> bool {
            const int first = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
            const int sent = ::send(s, data.data(), first, 0);
            if (sent == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK)
                return false;
            if (sent > 0)
                data.remove_prefix(static_cast<std::size_t>(sent));
            if (data.empty())
                return true;
            ::WSAEventSelect(s, nullptr, 0);
            u_long blocking = 0;
            ::ioctlsocket(s, FIONBIO, &blocking);
            look = true;
            return send_all(s, data) && select_socket();
        };
        if (!select_socket())
            return;
        {
            std::lock_guard guard(lock);
            streams.insert(s);
        }
        struct Unlisted {
            State& state;
            SOCKET s;
            ~Unlisted() {
                std::lock_guard guard(state.lock);
                state.streams.erase(s);
                if (state.streams.empty())
                    state.all_closed.notify_all();
            }
        } unlisted{*this, s};
        auto last_send = Clock::now();
        for (;;) {
            while (auto message = stream->next(std::chrono::milliseconds(0))) {
                if (!send_selected(*message))
                    return;
                last_send = Clock::now();
            }
            if (stopping || stream->stopped()) {
                send_selected(EXIT_FRAME);
                return;
            }
            const auto keepalive_due = last_send + KEEPALIVE_EVERY;
            if (Clock::now() >= keepalive_due) {
                if (!send_selected(":\n\n"))
                    return;
                last_send = Clock::now();
                continue;
            }
            if (look && peer_gone(s))
                return;
            look = ::WaitForSingleObject(ready_event,
                                         static_cast<DWORD>(time_until(keepalive_due).count())) !=
                   WAIT_TIMEOUT;
        }
    }
};

PageServer::PageServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

tolvane::Result<std::unique_ptr<PageServer>> PageServer::start(PageServerSetup setup) {
    auto state = std::make_shared<State>();
    state->setup = std::move(setup);
    WSADATA data;
    if (const int rc = ::WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
        return tolvane::Error{"cannot start Winsock: error " + std::to_string(rc)};
    }
    state->winsock_started = true;
    auto server = std::make_unique<PageServer>(state);

    state->listener.reset(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!state->listener)
        return tolvane::Error{"cannot make the page host's socket: " + wsa_error_text()};
    BOOL exclusive = TRUE;
    ::setsockopt(state->listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 0 ||
        ::listen(state->listener.get(), SOMAXCONN) != 0) {
        return tolvane::Error{"cannot listen on the loopback interface: " + wsa_error_text()};
    }
    u_long non_blocking = 1;
    if (::ioctlsocket(state->listener.get(), FIONBIO, &non_blocking) != 0) {
        return tolvane::Error{"cannot listen on the loopback interface: " + wsa_error_text()};
    }
    int length = sizeof address;
    if (::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return tolvane::Error{"cannot read the page host's port: " + wsa_error_text()};
    }
    state->routes.port = ntohs(address.sin_port);

    state->wake.reset(
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    sockaddr_in wake_address{};
    wake_address.sin_family = AF_INET;
    wake_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int wake_length = sizeof wake_address;
    if (!state->wake ||
        ::bind(state->wake.get(), reinterpret_cast<const sockaddr*>(&wake_address),
               sizeof wake_address) != 0 ||
        ::getsockname(state->wake.get(), reinterpret_cast<sockaddr*>(&wake_address),
                      &wake_length) != 0 ||
        ::connect(state->wake.get(), reinterpret_cast<const sockaddr*>(&wake_address),
                  sizeof wake_address) != 0 ||
        ::ioctlsocket(state->wake.get(), FIONBIO, &non_blocking) != 0) {
        return tolvane::Error{"cannot make the page host's wake-up socket: " + wsa_error_text()};
    }
    state->routes.windows = state->setup.windows;
    state->routes.root_page = state->setup.root_page;
    try {
        state->doorkeeper = std::thread([raw = state.get()]() noexcept { raw->doorkeeper_main(); });
    } catch (const std::exception& e) {
        return tolvane::Error{std::string("cannot start the page host: ") + e.what()};
    }
    return server;
}

std::uint16_t PageServer::port() const {
    return state_->routes.port;
}

void PageServer::stop(std::chrono::milliseconds budget) {
    State& st = *state_;
    {
        std::lock_guard guard(st.lock);
        if (st.stopped_once)
            return;
        st.stopped_once = true;
    }
    st.stopping = true;
    if (st.setup.sessions)
        st.setup.sessions->stop();
    // The byte ends the doorkeeper's wait; it then closes what waits.
    if (st.doorkeeper.joinable()) {
        if (::send(st.wake.get(), "!", 1, 0) != 1) {
            shell_log(LogLevel::Warn,
                      "shell: page host cannot wake its accepting thread: " + wsa_error_text());
        }
        st.doorkeeper.join();
    }
    st.listener.reset();
    std::unique_lock guard(st.lock);
    // The event streams send their exit frame first; the rest end at once.
    for (SOCKET s : st.serving) {
        if (!st.streams.contains(s))
            ::shutdown(s, SD_BOTH);
    }
    st.all_closed.wait_for(guard, EXIT_FRAME_WAIT, [&] { return st.streams.empty(); });
    for (SOCKET s : st.serving)
        ::shutdown(s, SD_BOTH);
    const bool closed = st.all_closed.wait_for(guard, budget, [&] { return st.serving.empty(); });
    const std::size_t left = st.serving.size();
    guard.unlock();
    if (!closed) {
        shell_log(LogLevel::Info,
                  "shell: page host stopped with " + std::to_string(left) + " connections left");
        return;  // their threads still use Winsock
    }
    if (st.winsock_started) {
        ::WSACleanup();
        st.winsock_started = false;
    }
}

PageServer::~PageServer() {
    stop();
}

}  // namespace shell
