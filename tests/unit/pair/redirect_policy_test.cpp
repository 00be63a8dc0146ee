// Following redirects: where to, with which method and body, and never with the
// device token to another origin or from https down to http.
#include <gtest/gtest.h>

#include "pair/http_headers.h"
#include "pair/redirect_policy.h"
#include "pair/url.h"

namespace tolvane {
namespace {

// Parses a URL that a case expects to be valid. On failure it records a non-fatal failure and
// returns an empty `Url`, so the remaining cases still run. The ternary keeps `error()` from being
// called on a success.
Url url(const char* text) {
    auto parsed = parse_url(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? parsed.value() : Url{};
}

TEST(Url, ParsesWhatTheClientSends) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    // Expected results: the scheme is lowercased, and an omitted or empty port takes the scheme's
    // default. An empty path becomes "/", the query stays and the fragment goes. IPv6 brackets are
    // dropped from the host, and spaces and non-ASCII bytes are percent-encoded.
    const Case cases[] = {
        {"https://tolvane.example/api/tv/upload", "https", "tolvane.example", 443,
         "/api/tv/upload"},
        {"HTTP://127.0.0.1:8080", "http", "127.0.0.1", 8080, "/"},
        {"http://localhost:80?x=1#frag", "http", "localhost", 80, "/?x=1"},
        {"https://[::1]:8443/a b/\xC3\xA9", "https", "::1", 8443, "/a%20b/%C3%A9"},
        {"https://h.test:/p", "https", "h.test", 443, "/p"},
    };
    for (const Case& c : cases) {
        const Url u = url(c.text);
        EXPECT_EQ(u.scheme, c.scheme) << c.text;
        EXPECT_EQ(u.host, c.host) << c.text;
        EXPECT_EQ(u.port, c.port) << c.text;
        EXPECT_EQ(u.target, c.target) << c.text;
    }
    // When printed, an IPv6 host gets its brackets back and a default port such as 80 for http is
    // left out.
    EXPECT_EQ(url("https://[::1]:8443/x").to_string(), "https://[::1]:8443/x");
    EXPECT_EQ(url("http://h.test:80/x").to_string(), "http://h.test/x");

    const char* refused[] = {
        "tolvane.example/api",                   // no scheme
        "ftp://tolvane.example/",                // not http(s)
        "https://user:pw@evil.test@good.test/",  // user information disguises the host
        "https:///path",                         // no host
        "http://h.test:99999/",                  // port out of range
        "http://h.test:0/",
        "http://h.test/a\r\nX-Injected: 1",  // a line break would end the request line
    };
    for (const char* text : refused)
        EXPECT_FALSE(parse_url(text).ok()) << text;
}

TEST(Url, ResolvesRedirectLocations) {
    const Url base = url("https://svc.test:8443/api/desktop/redeem?x=1");
    struct Case {
        const char* location;
        const char* resolved;
    };
    // Resolution against a base that has a query. A relative path replaces the last segment, dot
    // segments are removed, and ".." cannot climb above the root. A query alone keeps the path, an
    // empty reference gives the whole base back, and "//" takes the base's scheme. Fragments are
    // always dropped.
    const Case cases[] = {
        {"/other", "https://svc.test:8443/other"},
        {"moved", "https://svc.test:8443/api/desktop/moved"},
        {"../v2/redeem?y=2#f", "https://svc.test:8443/api/v2/redeem?y=2"},
        {"./a/./b/../c", "https://svc.test:8443/api/desktop/a/c"},
        {"?page=2", "https://svc.test:8443/api/desktop/redeem?page=2"},
        {"", "https://svc.test:8443/api/desktop/redeem?x=1"},
        {"//cdn.test/x", "https://cdn.test/x"},
        {"http://plain.test:81/y", "http://plain.test:81/y"},
        {"/../../up", "https://svc.test:8443/up"},
    };
    for (const Case& c : cases) {
        auto resolved = resolve_reference(base, c.location);
        ASSERT_TRUE(resolved.ok()) << c.location;
        EXPECT_EQ(resolved.value().to_string(), c.resolved) << c.location;
    }
    EXPECT_FALSE(resolve_reference(base, "javascript:alert(1)").ok());
}

TEST(RedirectPolicy, DecidesMethodBodyAndCredentials) {
    enum Expect { Deliver, Follow, Refuse };
    // `followed` is the number of redirects already taken. The fields after `action` are checked
    // only for Follow.
    struct Case {
        const char* from;
        const char* method;
        std::uint16_t status;
        std::optional<std::string> location;
        int followed;
        Expect action;
        const char* to = "";
        const char* next_method = "";
        bool keep_body = false;
        bool keep_authorization = false;
    };
    // For POST, 301, 302 and 303 switch to GET without the body, while 307 and 308 keep both. PUT
    // on 302 is kept, so only POST changes. Authorization survives only when scheme, host
    // (compared case-insensitively) and port all match; an explicit :443 counts as the default. A
    // scheme change drops it even from http to https. With four redirects taken a fifth is
    // followed, and at five it is refused. A 300, a 304, a non-redirect status, or a redirect with
    // no Location is delivered unchanged, whatever the count.
    const Case cases[] = {
        // Method and body, as browsers do.
        {"https://a.test/p", "POST", 301, "/q", 0, Follow, "https://a.test/q", "GET", false, true},
        {"https://a.test/p", "POST", 302, "/q", 0, Follow, "https://a.test/q", "GET", false, true},
        {"https://a.test/p", "POST", 303, "/q", 0, Follow, "https://a.test/q", "GET", false, true},
        {"https://a.test/p", "POST", 307, "/q", 0, Follow, "https://a.test/q", "POST", true, true},
        {"https://a.test/p", "POST", 308, "/q", 0, Follow, "https://a.test/q", "POST", true, true},
        {"https://a.test/p", "PUT", 302, "/q", 0, Follow, "https://a.test/q", "PUT", true, true},
        {"https://a.test/p", "GET", 303, "/q", 0, Follow, "https://a.test/q", "GET", false, true},
        // The credential stays within the origin: scheme, host and port.
        {"https://a.test/p", "POST", 307, "https://A.TEST:443/q", 0, Follow, "https://A.TEST/q",
         "POST", true, true},
        {"https://a.test/p", "POST", 307, "https://b.test/q", 0, Follow, "https://b.test/q", "POST",
         true, false},
        {"https://a.test/p", "POST", 307, "https://a.test:8443/q", 0, Follow,
         "https://a.test:8443/q", "POST", true, false},
        {"http://a.test/p", "POST", 307, "https://a.test/q", 0, Follow, "https://a.test/q", "POST",
         true, false},
        {"http://a.test/p", "POST", 308, "//b.test/q", 4, Follow, "http://b.test/q", "POST", true,
         false},
        // Never down from https to http, never more than five.
        {"https://a.test/p", "POST", 302, "http://a.test/q", 0, Refuse},
        {"https://a.test/p", "POST", 307, "https://a.test/q", 5, Refuse},
        {"https://a.test/p", "POST", 302, "ftp://a.test/q", 0, Refuse},
        // Not followed: the answer goes back as it is.
        {"https://a.test/p", "POST", 302, std::nullopt, 0, Deliver},
        {"https://a.test/p", "POST", 300, "/q", 0, Deliver},
        {"https://a.test/p", "POST", 304, "/q", 0, Deliver},
        {"https://a.test/p", "POST", 200, "/q", 0, Deliver},
        {"https://a.test/p", "POST", 401, "/q", 9, Deliver},
    };
    for (const Case& c : cases) {
        // Labels every failure in the loop with its case, since the cases have no names of their
        // own.
        SCOPED_TRACE(std::string(c.from) + " " + c.method + " " + std::to_string(c.status) + " " +
                     c.location.value_or("<none>"));
        const RedirectDecision d =
            decide_redirect(url(c.from), c.method, c.status, c.location, c.followed);
        switch (c.action) {
            case Deliver:
                EXPECT_EQ(d.action, RedirectAction::Deliver);
                break;
            case Refuse:
                EXPECT_EQ(d.action, RedirectAction::Refuse);
                EXPECT_FALSE(d.error.empty());
                break;
            case Follow:
                ASSERT_EQ(d.action, RedirectAction::Follow);
                EXPECT_EQ(d.url.to_string(), c.to);
                EXPECT_EQ(d.method, c.next_method);
                EXPECT_EQ(d.keep_body, c.keep_body);
                EXPECT_EQ(d.keep_authorization, c.keep_authorization);
                break;
        }
    }
    // The refusal texts are checked exactly here, while the table only requires them to be
    // non-empty.
    const auto too_many = decide_redirect(url("https://a.test/"), "POST", 302, "/x", 5);
    EXPECT_EQ(too_many.error, "too many redirects (more than 5)");
    const auto downgrade =
        decide_redirect(url("https://a.test/"), "POST", 302, "http://a.test/", 0);
    EXPECT_EQ(downgrade.error, "refused a redirect from https to http");
}

// Authorization is matched without regard to case, so the lowercase header is dropped too.
// Content-Type leaves with the body. A default `RedirectDecision` keeps neither.
TEST(RedirectHeaders, DropCredentialsAcrossOriginsAndBodyHeadersWithTheBody) {
    const std::vector<HttpHeader> sent = {{"Content-Type", "text/plain; charset=utf-8"},
                                          {"authorization", "Bearer tvd1_x"},
                                          {"X-Other", "1"}};
    RedirectDecision same;
    same.keep_body = true;
    same.keep_authorization = true;
    EXPECT_EQ(headers_after_redirect(sent, same).size(), 3u);

    RedirectDecision elsewhere_as_get;  // keeps neither
    const auto kept = headers_after_redirect(sent, elsewhere_as_get);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "X-Other");
}

// `header_block` writes each header as "name: value" followed by CRLF. A tab inside a value is
// allowed.
TEST(RequestHeaders, RefuseAnythingThatCouldSmuggleAnotherHeader) {
    auto block =
        header_block({{"Content-Type", "application/json"}, {"Authorization", "Bearer a\tb"}});
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(block.value(), "Content-Type: application/json\r\nAuthorization: Bearer a\tb\r\n");
    EXPECT_FALSE(header_block({{"Authorization", "Bearer tvd1_x\r\nX-Evil: 1"}}).ok());
    // The explicit length 9 keeps the embedded NUL in the value, and a NUL is refused like a line
    // break. Names with a space, and empty names, are refused as well.
    EXPECT_FALSE(header_block({{"Authorization", std::string("Bearer \0x", 9)}}).ok());
    EXPECT_FALSE(header_block({{"Bad Name", "x"}}).ok());
    EXPECT_FALSE(header_block({{"", "x"}}).ok());
}

}  // namespace
}  // namespace tolvane
