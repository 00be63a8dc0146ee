#pragma once
// One connection that has shown a complete request, served on a thread of
// its own: a page file, a bridge call or an event stream. The thread ends
// with the answer (or the stream), closing the connection.

#include <winsock2.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/page_host/body_budget.h"
#include "shell/page_host/http_request.h"
#include "shell/page_host/routes.h"
#include "shell/win_handles.h"

namespace shell {

struct PageHost;

struct ShownRequest {
    std::string bytes;  // the head, and whatever of the body came with it
    http::Request request;
    Route route;
    BodyBudget::Lease lease;  // a large call's least cost, taken at its head
};

// How long an answer may take to go out whole. Answers are small and local,
// so this is far beyond any reader's need; a peer that has not taken its
// answer by then never will, and must not keep a thread, a slot or the
// answer's memory.
inline constexpr auto ANSWER_DEADLINE = std::chrono::seconds(10);
// Once an answer has gone out, how long what its peer still sends is read
// and dropped before the connection is closed.
inline constexpr auto LINGER_FOR = std::chrono::milliseconds(500);

// Sends a whole answer, head and body in pieces, within ANSWER_DEADLINE. A
// peer that has not taken it by then is let go: the connection is reset at
// its close, dropping what is still queued, and the host says so in its log.
// Other failures are the peer's loss and are not reported. Connection thread.
void send_answer(PageHost& host, SOCKET s, std::span<const std::string_view> pieces);
// An answer whose body is the status's reason phrase. Connection thread.
void send_status_answer(PageHost& host, SOCKET s, int status);

// Counts the connection in and starts its thread, which then owns the
// socket. False, with the socket left to the caller and nothing counted, when
// no thread can be started. Accepting thread.
bool start_connection(const std::shared_ptr<PageHost>& host, UniqueSocket& socket,
                      ShownRequest shown);

}  // namespace shell
