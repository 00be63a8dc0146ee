/*
 * Checks bridge_call_from_body, which turns a parsed request body and the route it came in on into
 * a BridgeCall, or refuses it. On an Invoke route the body names the call by a string "cmd"; on a
 * facility route it uses "group" and "operation", joined as group.operation. In both, "args" may
 * be absent or null, giving an empty object, but an array or a string in its place refuses the
 * body. Extra keys are ignored, and the route's window label, page id and local-page flag are
 * copied onto the call.
 */
#include <gtest/gtest.h>

#include "json/json_reader.h"
#include "shell/page_host/bridge_call.h"

namespace {

// Gives every route field a distinct value, so the loop can check that each one reaches the call.
shell::Route route_of(shell::Route::Kind kind) {
    shell::Route route;
    route.kind = kind;
    route.window_label = "main";
    route.page_id = "page-aaaa";
    route.from_local_page = true;
    return route;
}

// Parses first, as the page host does before it makes a call; the parsed tree is moved into the
// conversion.
std::optional<shell::BridgeCall> call_from(std::string_view body, shell::Route::Kind kind) {
    auto parsed = tolvane::json::parse(body);
    EXPECT_TRUE(parsed) << body;
    return shell::bridge_call_from_body(std::move(parsed).value(), route_of(kind));
}

TEST(BridgeCallFromBody, TakesTheCallAndItsArgumentsOrRefusesTheBody) {
    using Kind = shell::Route::Kind;
    const struct {
        const char* body;
        Kind route;
        const char* name;  // nullptr: refused
        std::size_t args;  // members of the call's arguments
    } cases[] = {
        {R"({"cmd":"echo","args":{"text":"x","n":1}})", Kind::Invoke, "echo", 2},
        {R"({"cmd":"echo"})", Kind::Invoke, "echo", 0},
        {R"({"cmd":"echo","args":null,"pad":"xxxx"})", Kind::Invoke, "echo", 0},
        {R"({"cmd":"a","cmd":"b"})", Kind::Invoke, "a", 0},  // the first of a repeated key
        {R"({"group":"windows","operation":"title","args":{}})", Kind::FacilityCall,
         "windows.title", 0},
        {R"({"group":"app","operation":"version"})", Kind::FacilityCall, "app.version", 0},
        {R"({"cmd":5})", Kind::Invoke, nullptr, 0},
        {R"({"args":{}})", Kind::Invoke, nullptr, 0},
        {R"({"cmd":"echo","args":[1]})", Kind::Invoke, nullptr, 0},
        {R"({"cmd":"echo","args":"x"})", Kind::Invoke, nullptr, 0},
        {R"(["echo"])", Kind::Invoke, nullptr, 0},
        {R"("echo")", Kind::Invoke, nullptr, 0},
        {R"({"group":"app"})", Kind::FacilityCall, nullptr, 0},
        {R"({"group":"app","operation":null})", Kind::FacilityCall, nullptr, 0},
        {R"({"cmd":"echo"})", Kind::FacilityCall, nullptr, 0},  // a call's body on the wrong route
        {R"({"cmd":"echo"})", Kind::EventStream, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto call = call_from(c.body, c.route);
        // A null name in the table marks a body that must be refused, so whether a call was made
        // is compared against it.
        ASSERT_EQ(call.has_value(), c.name != nullptr);
        if (!call)
            continue;
        EXPECT_EQ(call->name(), c.name);
        EXPECT_TRUE(call->args.is_object());
        EXPECT_EQ(call->args.members.size(), c.args);
        EXPECT_EQ(call->window_label, "main");
        EXPECT_EQ(call->page_id, "page-aaaa");
        EXPECT_TRUE(call->from_local_page);
        // The route kind alone picks the call kind: Invoke maps to Invoke, and the facility route
        // is the only other one that yields a call in these cases.
        EXPECT_EQ(call->kind, c.route == Kind::Invoke ? shell::BridgeCall::Kind::Invoke
                                                      : shell::BridgeCall::Kind::Facility);
    }
}

}  // namespace
