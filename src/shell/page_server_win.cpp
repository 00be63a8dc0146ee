#include "shell/page_server.h"

#include <ws2tcpip.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/page_content.h"
#include "shell/shell_log.h"
#include "shell/win_handles.h"

namespace shell {
namespace {

constexpr auto REQUEST_DEADLINE = std::chrono::seconds(10);
constexpr auto KEEPALIVE_EVERY = std::chrono::seconds(15);
constexpr auto POLL_EVERY = std::chrono::milliseconds(250);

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
    std::thread acceptor;
    std::atomic<bool> stopping{false};
    bool winsock_started = false;

    std::mutex lock;  // guards live and stopped_once
    std::condition_variable all_closed;
    std::set<SOCKET> live;
    bool stopped_once = false;

    void accept_main() noexcept {
        try {
            for (;;) {
                SOCKET raw = ::accept(listener.get(), nullptr, nullptr);
                if (raw == INVALID_SOCKET) {
                    if (stopping)
                        return;
                    continue;
                }
                UniqueSocket conn(raw);
                std::lock_guard guard(lock);
                if (stopping || live.size() >= MAX_CONNECTIONS)
                    continue;  // closes it
                live.insert(raw);
                auto self = shared_from_this();
                try {
                    std::thread([self, raw]() noexcept { self->connection_main(raw); }).detach();
                    conn.release();
                } catch (...) {
                    live.erase(raw);
                }
            }
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: page host stopped accepting after an error");
        }
    }

    void connection_main(SOCKET raw) noexcept {
        UniqueSocket conn(raw);
        try {
            serve(raw);
        } catch (const std::exception& e) {
            shell_log(LogLevel::Warn,
                      std::string("shell: page host connection failed: ") + e.what());
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: page host connection failed");
        }
        ::shutdown(raw, SD_BOTH);
        conn.reset();
        std::lock_guard guard(lock);
        live.erase(raw);
        if (live.empty())
            all_closed.notify_all();
    }

    void serve(SOCKET s) {
        const auto deadline = Clock::now() + REQUEST_DEADLINE;
        auto remaining = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        };
        std::string bytes;
        http::ParseOutcome parsed;
        char buffer[8192];
        for (;;) {
            parsed = http::parse_request_head(bytes);
            if (parsed.status != http::ParseOutcome::Status::Incomplete)
                break;
            if (stopping || remaining().count() <= 0 || !wait_readable(s, remaining())) {
                if (!bytes.empty() && !stopping)
                    send_status(s, 408);
                return;
            }
            const int n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        if (parsed.status == http::ParseOutcome::Status::Bad) {
            send_status(s, parsed.http_status);
            return;
        }
        const http::Request& request = parsed.request;
        std::string body = bytes.substr(request.head_size);
        while (body.size() < request.content_length) {
            if (stopping || remaining().count() <= 0 || !wait_readable(s, remaining())) {
                if (!stopping)
                    send_status(s, 408);
                return;
            }
            const int n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            body.append(buffer, static_cast<std::size_t>(n));
        }
        body.resize(request.content_length);

        const Route route = route_request(request, routes);
        switch (route.kind) {
            case Route::Kind::Refused:
                send_status(s, route.status);
                return;
            case Route::Kind::PageFile:
                serve_file(s, route);
                return;
            case Route::Kind::Invoke:
            case Route::Kind::FacilityCall:
                serve_call(s, route, body);
                return;
            case Route::Kind::EventStream:
                serve_stream(s, route);
                return;
        }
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

    void serve_call(SOCKET s, const Route& route, std::string_view body) {
        auto parsed = tolvane::json::parse(body);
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
        call.args = args != nullptr && args->is_object() ? *args : tolvane::json::Value{};
        call.args.kind = tolvane::json::Kind::Object;

        struct Answer {
            std::mutex lock;
            std::condition_variable ready;
            bool done = false;
            bool ok = false;
            std::string json;
        };
        auto answer = std::make_shared<Answer>();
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
        auto stream = setup.sessions->open_stream(route.page_id, route.window_label);
        auto last_send = Clock::now();
        while (!stopping) {
            if (auto message = stream->next(POLL_EVERY)) {
                if (!send_all(s, *message))
                    return;
                last_send = Clock::now();
                continue;
            }
            if (stream->stopped() || peer_gone(s))
                return;
            if (Clock::now() - last_send > KEEPALIVE_EVERY) {
                if (!send_all(s, ":\n\n"))
                    return;
                last_send = Clock::now();
            }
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
    int length = sizeof address;
    if (::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return tolvane::Error{"cannot read the page host's port: " + wsa_error_text()};
    }
    state->routes.port = ntohs(address.sin_port);
    state->routes.windows = state->setup.windows;
    state->routes.root_page = state->setup.root_page;
    try {
        state->acceptor = std::thread([raw = state.get()]() noexcept { raw->accept_main(); });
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
    // Closing the listener ends the blocking accept.
    if (st.listener) {
        ::closesocket(st.listener.release());
    }
    if (st.acceptor.joinable())
        st.acceptor.join();
    std::unique_lock guard(st.lock);
    for (SOCKET s : st.live)
        ::shutdown(s, SD_BOTH);
    const bool closed = st.all_closed.wait_for(guard, budget, [&] { return st.live.empty(); });
    const std::size_t left = st.live.size();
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
