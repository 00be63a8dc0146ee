// A connection's own thread: it serves the one request the connection showed,
// then closes it. Page files are answered here; bridge calls and event
// streams have rooms of their own. Every answer goes out with a deadline, so
// the thread ends however its peer behaves.

#include "shell/page_host/connection.h"

#include <thread>

#include "shell/page_host/call.h"
#include "shell/page_host/content.h"
#include "shell/page_host/event_stream.h"
#include "shell/page_host/host.h"
#include "shell/page_host/http_answer.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

void serve_file(PageHost& host, SOCKET s, const Route& route) {
    const PageFileAnswer answer =
        page_file_answer(host.setup.pages, route.file_path, host.setup.scripts);
    if (!answer.problem.empty())
        shell_log(LogLevel::Warn, "shell: page file " + route.file_path + ": " + answer.problem);
    const std::string_view pieces[] = {answer.for_request(route.head_only)};
    send_answer(host, s, pieces);
}

void serve(PageHost& host, SOCKET s, ShownRequest shown) {
    switch (shown.route.kind) {
        case Route::Kind::Refused:  // answered by the accepting thread; never here
            send_status_answer(host, s, shown.route.status);
            return;
        case Route::Kind::PageFile:
            serve_file(host, s, shown.route);
            return;
        case Route::Kind::EventStream:
            EventStream(host, s, shown.route).run();
            return;
        case Route::Kind::Invoke:
        case Route::Kind::FacilityCall:
            serve_call(host, s, std::move(shown.bytes), shown.request, shown.route,
                       std::move(shown.lease));
            return;
    }
}

// Our side is done; what the peer still sends (bytes after a call's body, a
// pipelined request) is read and dropped for a little while, as long as it
// has not closed, so that unread bytes do not turn our close into a reset
// that loses the end of the answer on its way. An answer cut short is reset
// at once instead: it must never end as if it were whole.
void finish(PageHost& host, SOCKET s) {
    if (resets_on_close(s))
        return;
    ::shutdown(s, SD_SEND);
    const auto until = PageClock::now() + LINGER_FOR;
    char dropped[4096];
    for (auto left = time_until(until); left.count() > 0 && !host.stopping;
         left = time_until(until)) {
        if (!wait_readable(s, left))
            return;
        const int n = ::recv(s, dropped, sizeof dropped, 0);
        if (n == 0 || (n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK))
            return;
    }
}

void connection_main(const std::shared_ptr<PageHost>& host, UniqueSocket socket,
                     ShownRequest shown) noexcept {
    // A stream's page sends nothing after its request, and a stream that has
    // ended must give its slot back at once.
    const bool answered = shown.route.kind != Route::Kind::EventStream;
    try {
        serve(*host, socket.get(), std::move(shown));
    } catch (const std::exception& e) {
        shell_log(LogLevel::Warn, std::string("shell: page host connection failed: ") + e.what());
    } catch (...) {
        shell_log(LogLevel::Warn, "shell: page host connection failed");
    }
    if (answered)
        finish(*host, socket.get());
    host->connections.remove_and_close(socket);
}

}  // namespace

void send_answer(PageHost& host, SOCKET s, std::span<const std::string_view> pieces) {
    const SendOutcome sent = send_all(s, pieces, PageClock::now() + ANSWER_DEADLINE, host.stopping);
    if (sent == SendOutcome::Sent)
        return;
    // Cut short: the peer must not take what came for the whole answer.
    reset_on_close(s);
    if (sent != SendOutcome::TimedOut)
        return;
    shell_log(LogLevel::Warn, "shell: an answer could not go out in " +
                                  std::to_string(ANSWER_DEADLINE.count()) +
                                  " s; its connection was closed");
}

void send_status_answer(PageHost& host, SOCKET s, int status) {
    const std::string_view pieces[] = {status_answer(status)};
    send_answer(host, s, pieces);
}

bool start_connection(const std::shared_ptr<PageHost>& host, UniqueSocket& socket,
                      ShownRequest shown) {
    const auto kind = shown.route.kind == Route::Kind::EventStream ? PageConnections::Kind::Stream
                                                                   : PageConnections::Kind::Request;
    const SOCKET raw = socket.get();
    host->connections.add(raw, kind);
    try {
        std::thread([host, raw, shown = std::move(shown)]() mutable noexcept {
            connection_main(host, UniqueSocket(raw), std::move(shown));
        }).detach();
    } catch (...) {
        host->connections.remove(raw);
        return false;
    }
    socket.release();  // the thread owns it now
    return true;
}

}  // namespace shell
