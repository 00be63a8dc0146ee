#pragma once
// A bridge call on its connection's thread: the body read against the body
// budget, the parse, the call handed to the application, and its answer.

#include <winsock2.h>

#include <string>

#include "shell/page_host/body_budget.h"
#include "shell/page_host/http_request.h"
#include "shell/page_host/routes.h"

namespace shell {

struct PageHost;

// `bytes` holds the head and what of the body came with it; `lease` what the
// accepting thread took for a large body. Connection thread.
void serve_call(PageHost& host, SOCKET s, std::string bytes, const http::Request& request,
                const Route& route, BodyBudget::Lease lease);

}  // namespace shell
