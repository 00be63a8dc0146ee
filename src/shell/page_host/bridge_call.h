#pragma once
// One page's call as the page host hands it to the application, and how a
// parsed request body becomes one. Pure code.

#include <optional>
#include <string>

#include "json/json_value.h"
#include "shell/invocation.h"
#include "shell/page_host/body_budget.h"
#include "shell/page_host/routes.h"

namespace shell {

// Moved, never copied: it may hold a large argument tree and the budget
// taken for it.
struct BridgeCall {
    enum class Kind { Invoke, Facility };
    Kind kind = Kind::Invoke;
    std::string window_label;
    std::string page_id;
    bool from_local_page = false;
    std::string command;    // Invoke
    std::string group;      // Facility
    std::string operation;  // Facility
    // What the page host's budget holds for the arguments: given back only
    // when the call is gone, run or dropped, wherever it waited. Declared
    // before `args`, so that it is given back after they are freed.
    BodyBudget::Lease budget_lease;
    tolvane::json::Value args;  // an object
    Resolver resolver;

    // The name its answer reports: the command, or "group.operation".
    std::string name() const;
};

// The call that a request body of an Invoke or FacilityCall route asks for:
// {"cmd", "args"} or {"group", "operation", "args"}, where "args" is an
// object, null or absent (both give an empty object). None when the body is
// not such a request, which the page is told as a bad request. The tree is
// taken whole and is gone when this returns, all but the arguments the call
// carries, so nothing of a large body outlives the lease that counts it.
// Neither lease nor resolver is set. Any thread.
std::optional<BridgeCall> bridge_call_from_body(tolvane::json::Value body, const Route& route);

}  // namespace shell
