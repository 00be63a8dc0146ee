#pragma once
// One connection that has shown a complete request, served on a thread of
// its own: a page file, a bridge call or an event stream. The thread ends
// with the answer (or the stream), closing the connection.

#include <memory>
#include <string>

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

// Counts the connection in and starts its thread, which then owns the
// socket. False, with the socket closed and nothing counted, when no thread
// can be started. Accepting thread.
bool start_connection(const std::shared_ptr<PageHost>& host, UniqueSocket& socket,
                      ShownRequest shown);

}  // namespace shell
