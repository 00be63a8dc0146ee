/*
 * Turns a parsed request body into a BridgeCall. It moves the name strings and the args object out
 * of the body rather than copying them. Bodies whose shape does not fit the route kind give none.
 */
#include "shell/page_host/bridge_call.h"

#include <utility>

namespace shell {
namespace {

// The member's value taken out of the object, or none when absent.
std::optional<tolvane::json::Value> take(tolvane::json::Value& object, std::string_view key) {
    // Only the first member with the key is taken. Its value is moved out, leaving the member in
    // the body.
    for (tolvane::json::Member& m : object.members) {
        if (m.key == key)
            return std::move(m.value);
    }
    return std::nullopt;
}

bool take_text(tolvane::json::Value& object, std::string_view key, std::string& out) {
    auto value = take(object, key);
    if (!value || !value->is_string())
        return false;
    out = std::move(value->text);
    return true;
}

}  // namespace

std::string BridgeCall::name() const {
    return kind == Kind::Invoke ? command : group + "." + operation;
}

std::optional<BridgeCall> bridge_call_from_body(tolvane::json::Value body, const Route& route) {
    if (!body.is_object())
        return std::nullopt;
    BridgeCall call;
    call.window_label = route.window_label;
    call.page_id = route.page_id;
    call.from_local_page = route.from_local_page;
    if (route.kind == Route::Kind::Invoke) {
        call.kind = BridgeCall::Kind::Invoke;
        if (!take_text(body, "cmd", call.command))
            return std::nullopt;
    } else if (route.kind == Route::Kind::FacilityCall) {
        call.kind = BridgeCall::Kind::Facility;
        if (!take_text(body, "group", call.group) || !take_text(body, "operation", call.operation))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    auto args = take(body, "args");
    // Args may be absent, null or an object; any other kind rejects the whole body.
    if (args && !args->is_null() && !args->is_object())
        return std::nullopt;
    if (args && args->is_object())
        call.args = std::move(*args);
    // Setting the kind turns an absent or null args into an empty object. When an object was moved
    // in, this changes nothing.
    call.args.kind = tolvane::json::Kind::Object;
    return call;
}

}  // namespace shell
