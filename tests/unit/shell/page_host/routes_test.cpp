/*
 * Tests how route_request sorts parsed request heads, using a config for port 50123 with two
 * windows, each keyed by its own 64-character key. Page files are served without a key. The Host
 * header must be exactly the loopback address and port, or the request is refused with 421. Bridge
 * paths need exactly one matching X-Bridge-Key, which alone picks the window, plus a well-formed
 * page id. An Origin header, if sent, must be the local page. keys_equal and key_to_hex are
 * checked at the end.
 */
#include <gtest/gtest.h>

#include "shell/page_host/guard.h"
#include "shell/page_host/routes.h"

namespace {

using shell::Route;

// Each key has 64 characters, the length key_to_hex gives for a key.
const std::string KEY(64, 'a');
const std::string OTHER_KEY(64, 'b');

shell::RouteConfig config() {
    shell::RouteConfig c;
    c.port = 50123;
    c.windows = {{"main", KEY}, {"second", OTHER_KEY}};
    c.root_page = "/index.html";
    return c;
}

// Adds the blank line that ends a head, so callers pass only the request line and headers. A head
// that fails to parse fails the test, but is still routed.
Route route(const std::string& head) {
    const auto parsed = shell::http::parse_request_head(head + "\r\n");
    EXPECT_EQ(parsed.status, shell::http::ParseOutcome::Status::Complete) << head;
    return shell::route_request(parsed.request, config());
}

const std::string HOST = "Host: 127.0.0.1:50123\r\n";
const std::string PAGE = "X-Bridge-Page: page-0001\r\n";

// "/" maps to root_page, and the query string is cut from the file path. HEAD sets head_only, and
// any other method on a page file gets 405.
TEST(PageRoutes, PageFilesNeedNoKey) {
    Route r = route("GET / HTTP/1.1\r\n" + HOST);
    EXPECT_EQ(r.kind, Route::Kind::PageFile);
    EXPECT_EQ(r.file_path, "/index.html");
    r = route("HEAD /main.js?v=1 HTTP/1.1\r\n" + HOST);
    EXPECT_EQ(r.kind, Route::Kind::PageFile);
    EXPECT_EQ(r.file_path, "/main.js");
    EXPECT_TRUE(r.head_only);
    EXPECT_EQ(route("POST /index.html HTTP/1.1\r\n" + HOST).status, 405);
}

TEST(PageRoutes, HostMustBeTheLoopbackAddressAndPort) {
    for (const std::string host :
         {"localhost:50123", "127.0.0.1", "127.0.0.1:50124", "evil.example:50123",
          "127.0.0.1:50123.evil", "127.0.0.1:050123", "[::1]:50123"}) {
        const Route r = route("GET / HTTP/1.1\r\nHost: " + host + "\r\n");
        EXPECT_EQ(r.kind, Route::Kind::Refused) << host;
        EXPECT_EQ(r.status, 421) << host;
    }
    EXPECT_EQ(route("GET / HTTP/1.1\r\n").status, 421);
    EXPECT_EQ(route("GET / HTTP/1.1\r\n" + HOST + HOST).status, 421);
}

// Refused with 403: no key, a key one character short, an unknown key, and the right key sent
// twice.
TEST(PageRoutes, BridgeNeedsAWindowKey) {
    const std::string invoke = "POST /__bridge/invoke HTTP/1.1\r\n" + HOST + PAGE;
    EXPECT_EQ(route(invoke).status, 403);
    EXPECT_EQ(route(invoke + "X-Bridge-Key: " + KEY.substr(1) + "\r\n").status, 403);
    EXPECT_EQ(route(invoke + "X-Bridge-Key: " + std::string(64, 'c') + "\r\n").status, 403);
    EXPECT_EQ(route(invoke + "X-Bridge-Key: " + KEY + "\r\nX-Bridge-Key: " + KEY + "\r\n").status,
              403);

    // Without an Origin header, from_local_page stays false.
    Route r = route(invoke + "X-Bridge-Key: " + OTHER_KEY + "\r\n");
    EXPECT_EQ(r.kind, Route::Kind::Invoke);
    EXPECT_EQ(r.window_label, "second");  // the key, not anything the page says, names the window
    EXPECT_EQ(r.page_id, "page-0001");
    EXPECT_FALSE(r.from_local_page);
}

// An Origin of the host's own address and port sets from_local_page, and a foreign one gets 403. A
// missing page id, or one with a slash, gets 400. Events takes only GET, call and invoke take only
// POST, and any other bridge path gets 404.
TEST(PageRoutes, BridgeChecksOriginPageIdAndMethod) {
    const std::string keyed = HOST + "X-Bridge-Key: " + KEY + "\r\n";
    Route r = route("POST /__bridge/call HTTP/1.1\r\n" + keyed + PAGE +
                    "Origin: http://127.0.0.1:50123\r\n");
    EXPECT_EQ(r.kind, Route::Kind::FacilityCall);
    EXPECT_TRUE(r.from_local_page);
    EXPECT_EQ(
        route("POST /__bridge/call HTTP/1.1\r\n" + keyed + PAGE + "Origin: http://evil.example\r\n")
            .status,
        403);
    EXPECT_EQ(route("POST /__bridge/call HTTP/1.1\r\n" + keyed).status, 400);
    EXPECT_EQ(route("POST /__bridge/call HTTP/1.1\r\n" + keyed + "X-Bridge-Page: a/b\r\n").status,
              400);
    EXPECT_EQ(route("GET /__bridge/events HTTP/1.1\r\n" + keyed + PAGE).kind,
              Route::Kind::EventStream);
    EXPECT_EQ(route("POST /__bridge/events HTTP/1.1\r\n" + keyed + PAGE).status, 405);
    EXPECT_EQ(route("GET /__bridge/invoke HTTP/1.1\r\n" + keyed + PAGE).status, 405);
    EXPECT_EQ(route("GET /__bridge/other HTTP/1.1\r\n" + keyed + PAGE).status, 404);
}

TEST(PageGuard, KeyComparison) {
    EXPECT_TRUE(shell::keys_equal(KEY, KEY));
    EXPECT_FALSE(shell::keys_equal("", ""));
    EXPECT_FALSE(shell::keys_equal(KEY + "a", KEY));
    EXPECT_FALSE(shell::keys_equal(OTHER_KEY, KEY));
    // Byte 0 becomes the first two lowercase hex digits and byte 31 the last two, so the order of
    // the bytes is kept.
    shell::BridgeKey key{};
    key[0] = 0xAB;
    key[31] = 0x01;
    const std::string hex = shell::key_to_hex(key);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 2), "ab");
    EXPECT_EQ(hex.substr(62), "01");
}

}  // namespace
