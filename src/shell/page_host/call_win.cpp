// A bridge call, on its connection's thread. The body is read into the buffer
// that holds the head, never past its end, and the head is then dropped from
// its front, so the body is held once. Its parse is paid for from the body
// budget before it starts; the lease then travels with the call to the loop
// thread, so a page that leaves before its answer gets the budget back only
// once the loop has run or dropped its call, and calls waiting behind a busy
// loop stay counted. A large answer is counted again while it goes out, once
// there is room for it.

#include "shell/page_host/call.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "json/json_reader.h"
#include "shell/page_host/bridge_call.h"
#include "shell/page_host/connection.h"
#include "shell/page_host/host.h"
#include "shell/page_host/http_answer.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

// A key holder's body may take longer to arrive than a head.
constexpr auto BODY_DEADLINE = std::chrono::seconds(10);
// How often the thread looks at the host and the peer while a body arrives
// or the answer is awaited: a call is short, and nothing waits like this at
// rest.
constexpr auto LOOK_EVERY = std::chrono::milliseconds(250);

// Whether the peer has closed (or broken) the connection; bytes it sends
// meanwhile are read and dropped.
bool peer_gone(SOCKET s) {
    if (!wait_readable(s, std::chrono::milliseconds(0)))
        return false;
    char buffer[512];
    const int n = ::recv(s, buffer, sizeof buffer, 0);
    return n == 0 || (n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK);
}

struct Answer {
    std::mutex lock;  // guards everything below
    std::condition_variable ready;
    bool done = false;
    bool ok = false;
    std::string json;
};

// A call that has run is never answered 503, which tells the page that it
// was not run and may be sent again: its large answer waits for room in the
// budget, while its peer stays, for as long as an answer may take to go out.
// Given up, it is lost with its connection, and the log says so.
bool wait_for_room(PageHost& host, SOCKET s, BodyBudget::Lease& lease, std::size_t bytes) {
    const auto until = PageClock::now() + ANSWER_DEADLINE;
    while (!lease.resize(bytes)) {
        if (bytes > host.bodies.capacity() || PageClock::now() >= until) {
            reset_on_close(s);
            shell_log(LogLevel::Warn, "shell: an answer of " + std::to_string(bytes) +
                                          " bytes found no room to wait in; its connection "
                                          "was closed");
            return false;
        }
        if (host.stopping || peer_gone(s))
            return false;
        wait_readable(s, std::min(time_until(until), LOOK_EVERY));
    }
    return true;
}

// Hands the call over and waits for its answer, while the peer stays.
void answer_call(PageHost& host, SOCKET s, BridgeCall call) {
    auto answer = std::make_shared<Answer>();
    call.resolver = Resolver(call.name(), [answer](bool ok, std::string json) {
        std::lock_guard guard(answer->lock);
        answer->done = true;
        answer->ok = ok;
        answer->json = std::move(json);
        answer->ready.notify_all();
    });
    host.setup.call_sink(std::move(call));  // the only resolver copy travels with the call

    std::unique_lock guard(answer->lock);
    while (!answer->ready.wait_for(guard, LOOK_EVERY, [&] { return answer->done; })) {
        if (host.stopping || peer_gone(s))
            return;
    }
    const bool ok = answer->ok;
    std::string json = std::move(answer->json);
    guard.unlock();

    // The answer waits in memory until its peer has taken it, for as long as
    // ANSWER_DEADLINE: a large one is paid for from the body budget, so that
    // answers nobody reads cannot pile up past it.
    BodyBudget::Lease lease = host.bodies.lease();
    if (json.size() > BodyBudget::FREE_BYTES && !wait_for_room(host, s, lease, json.size()))
        return;
    const std::string_view opening = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    const std::string_view closing = "}";
    const std::string head =
        response_head(200, "application/json", opening.size() + json.size() + closing.size());
    const std::string_view pieces[] = {head, opening, json, closing};
    send_answer(host, s, pieces);
}

}  // namespace

void serve_call(PageHost& host, SOCKET s, std::string bytes, const http::Request& request,
                const Route& route, BodyBudget::Lease lease) {
    const std::size_t whole = request.head_size + request.content_length;
    if (bytes.size() > whole)
        bytes.resize(whole);  // bytes after the body are not ours to read
    bytes.reserve(whole);
    if (!read_exactly(s, bytes, whole, PageClock::now() + BODY_DEADLINE, host.stopping,
                      LOOK_EVERY)) {
        if (!host.stopping)
            send_status_answer(host, s, 408);
        return;
    }
    bytes.erase(0, request.head_size);
    const std::size_t cost = parsed_cost_estimate(bytes);
    if (cost > BodyBudget::FREE_BYTES && !lease.resize(cost)) {
        send_status_answer(host, s, cost > host.bodies.capacity() ? 413 : 503);
        return;
    }
    auto parsed = tolvane::json::parse(bytes);
    const std::size_t body_bytes = bytes.size();
    std::string().swap(bytes);
    // What is left of the estimate once the body is gone bounds the tree.
    if (lease.held() > body_bytes)
        lease.resize(lease.held() - body_bytes);
    if (!parsed) {
        send_status_answer(host, s, 400);
        return;
    }
    std::optional<BridgeCall> call = bridge_call_from_body(std::move(parsed).value(), route);
    if (!call) {
        send_status_answer(host, s, 400);
        return;
    }
    call->budget_lease = std::move(lease);
    answer_call(host, s, std::move(*call));
}

}  // namespace shell
