// Start and stop of the page host, on the thread that owns the PageServer.
// Start binds the listener and starts the accepting thread. Stop sets the
// host's stop event, which ends the accepting thread's wait and every event
// stream's, gives the streams a short while to send their last message, then
// shuts down what is still open and waits a bounded time for its threads. No
// step of the stop waits without a bound: a thread that does not end in time
// is left behind, logged, and keeps the host alive through its own reference.

#include "shell/page_host/server.h"

#include <ws2tcpip.h>

#include "shell/page_host/busy_page.h"
#include "shell/page_host/content.h"
#include "shell/page_host/doorkeeper.h"
#include "shell/page_host/host.h"
#include "shell/page_host/http_answer.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

tolvane::Result<UniqueSocket> loopback_listener(std::uint16_t& port) {
    UniqueSocket listener(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!listener)
        return tolvane::Error{"cannot make the page host's socket: " + wsa_error_text()};
    BOOL exclusive = TRUE;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        return tolvane::Error{"cannot listen on the loopback interface: " + wsa_error_text()};
    }
    int length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return tolvane::Error{"cannot read the page host's port: " + wsa_error_text()};
    }
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

PageServer::PageServer(std::shared_ptr<PageHost> host) : host_(std::move(host)) {}

tolvane::Result<std::unique_ptr<PageServer>> PageServer::start(PageServerSetup setup) {
    auto host = std::make_shared<PageHost>();
    host->setup = std::move(setup);
    host->routes.windows = host->setup.windows;
    host->routes.root_page = host->setup.root_page;
    const std::string busy =
        inject_scripts(busy_page(host->setup.product_name), host->setup.scripts);
    host->busy_answer = response_head(503, "text/html; charset=utf-8", busy.size());
    host->busy_answer_head = host->busy_answer.size();
    host->busy_answer += busy;
    auto server = std::make_unique<PageServer>(host);

    WSADATA data;
    if (const int rc = ::WSAStartup(MAKEWORD(2, 2), &data); rc != 0)
        return tolvane::Error{"cannot start Winsock: error " + std::to_string(rc)};
    server->winsock_started_ = true;

    auto listener = loopback_listener(host->routes.port);
    if (!listener)
        return tolvane::Error{listener.error()};
    host->stop_event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    tolvane::UniqueHandle network_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!host->stop_event || !network_event) {
        return tolvane::Error{"cannot make the page host's events: error " +
                              std::to_string(::GetLastError())};
    }
    try {
        server->accepting_ =
            std::thread([doorkeeper = std::make_shared<Doorkeeper>(
                             host, std::move(listener).value(),
                             std::move(network_event))]() noexcept { doorkeeper->run(); });
    } catch (const std::exception& e) {
        return tolvane::Error{std::string("cannot start the page host: ") + e.what()};
    }
    return server;
}

std::uint16_t PageServer::port() const {
    return host_->routes.port;
}

void PageServer::stop(std::chrono::milliseconds budget) {
    if (stopped_)
        return;
    stopped_ = true;
    PageHost& host = *host_;
    host.farewell_until = PageClock::now() + FAREWELL_FOR;
    host.stopping = true;
    if (!host.setup.lose_stop_wake_up && host.stop_event)
        ::SetEvent(host.stop_event.get());
    if (host.setup.sessions)
        host.setup.sessions->stop();

    bool accepting_left_behind = false;
    if (accepting_.joinable()) {
        if (host.wait_accepting_ended(ACCEPTING_STOP_BUDGET)) {
            accepting_.join();
        } else {
            shell_log(LogLevel::Warn,
                      "shell: page host's accepting thread did not stop; left behind");
            accepting_.detach();
            accepting_left_behind = true;
        }
    }
    // The streams say goodbye first; whatever is still open after that is
    // ended, calls and slow pages alike.
    host.connections.wait_for_no_streams(host.farewell_until);
    host.connections.shut_down_all();
    const bool closed = host.connections.wait_for_none(PageClock::now() + budget);
    if (!closed) {
        shell_log(LogLevel::Info, "shell: page host stopped with " +
                                      std::to_string(host.connections.count()) +
                                      " connections left");
    }
    if (!closed || accepting_left_behind)
        return;  // their threads may still use Winsock
    if (winsock_started_) {
        ::WSACleanup();
        winsock_started_ = false;
    }
}

PageServer::~PageServer() {
    stop();
}

}  // namespace shell
