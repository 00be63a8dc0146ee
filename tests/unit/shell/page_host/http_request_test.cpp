/*
 * Checks parse_request_head, which reads an HTTP/1.1 request head from the bytes received so far.
 * It reports Complete with the method, path, target, headers, content length and head size;
 * Incomplete while the blank line has not yet arrived; or Bad with the HTTP status to answer. The
 * body is not read: head_size marks where it starts in the buffer. The tests pin the limits the
 * page host relies on, for head size, target length, header count and declared body length, and
 * check that no prefix of a valid request is refused early.
 */
#include <gtest/gtest.h>

#include "shell/page_host/http_request.h"

namespace {

using shell::http::parse_request_head;
using Status = shell::http::ParseOutcome::Status;

// Concatenation through append: GCC 12 warns falsely on some "a" + std::string chains.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

// The page host's head limit as shipped, written out rather than read from the
// parser's own constant.
constexpr std::size_t HEAD_LIMIT = 16 * 1024;

// The path is the target with its query cut off. Header lookup ignores the name's case, and the
// body stays in the buffer after head_size.
TEST(HttpRequest, ReadsMethodTargetHeadersAndLength) {
    const std::string bytes =
        "POST /__bridge/invoke?x=1 HTTP/1.1\r\nHost: 127.0.0.1:80\r\n"
        "Content-Length: 5\r\nX-Two: a\r\nx-two: b\r\n\r\nhello";
    const auto out = parse_request_head(bytes);
    ASSERT_EQ(out.status, Status::Complete);
    EXPECT_EQ(out.request.method, "POST");
    EXPECT_EQ(out.request.path, "/__bridge/invoke");
    EXPECT_EQ(out.request.target, "/__bridge/invoke?x=1");
    EXPECT_EQ(out.request.content_length, 5u);
    EXPECT_EQ(bytes.substr(out.request.head_size), "hello");
    EXPECT_EQ(out.request.header("HOST"), "127.0.0.1:80");
    // A repeated header cannot be trusted as one value.
    EXPECT_FALSE(out.request.header("X-Two").has_value());
    // header_count still sees both lines, matched without regard to case, so a caller can tell a
    // repeated header from a missing one.
    EXPECT_EQ(out.request.header_count("x-TWO"), 2u);
}

// Only the blank line after the headers completes a head. A partial head, even an empty buffer, is
// Incomplete rather than Bad, so the caller keeps reading.
TEST(HttpRequest, WaitsForTheBlankLine) {
    EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nHost: a\r\n").status, Status::Incomplete);
    EXPECT_EQ(parse_request_head("").status, Status::Incomplete);
}

TEST(HttpRequest, RefusesMalformedAndOversizedRequests) {
    struct Case {
        std::string bytes;
        int status;
    };
    // One well-formed header line longer than the whole head limit, so it can only be refused for
    // its size.
    const std::string big_header = cat({"X: ", std::string(HEAD_LIMIT, 'a'), "\r\n"});
    std::string many_headers;
    // i runs from 0 to 64, giving 65 headers in all, which the case below expects to be refused
    // with 431.
    for (int i = 0; i <= 64; ++i)
        many_headers += cat({"X", std::to_string(i), ": v\r\n"});
    // 400 covers malformed request lines, bad header lines, control bytes, a bare CR or LF in a
    // value, and a length that is negative or given twice. 505 is for HTTP/2.0, while FTP/1.0 is
    // malformed, and 413 is for a declared body too large, even one too long to read as a number.
    // 501 is for chunked encoding, 414 for a 5000-byte target, and 431 for oversized heads,
    // including bytes past the limit with no blank line yet.
    const Case cases[] = {
        {"GET / HTTP/1.1 extra\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET index.html HTTP/1.1\r\n\r\n", 400},
        {"GET /a\x01 HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / FTP/1.0\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n folded: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\nb\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {cat({"GET /", std::string(5000, 'a'), " HTTP/1.1\r\n\r\n"}), 414},
        {cat({"GET / HTTP/1.1\r\n", big_header, "\r\n"}), 431},
        {cat({"GET / HTTP/1.1\r\n", many_headers, "\r\n"}), 431},
        {std::string(HEAD_LIMIT + 1, 'G'), 431},
        {"\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        const auto out = parse_request_head(c.bytes);
        // Only the first 60 bytes are printed, since some cases run to many kilobytes.
        EXPECT_EQ(out.status, Status::Bad) << c.bytes.substr(0, 60);
        EXPECT_EQ(out.http_status, c.status) << c.bytes.substr(0, 60);
    }
}

// head_of builds a head of exactly total bytes by padding one header value. For total 16384 that
// is a 19-byte start, 4 bytes of end and 16361 "a"s. The limit counts the whole head, closing
// blank line included, and one byte more turns Complete into 431.
TEST(HttpRequest, AHeadOfSixteenKibibytesIsTheLargestTaken) {
    // Compares the parser's constant with the written-out value, so a change to either shows up
    // here.
    EXPECT_EQ(shell::http::MAX_HEAD_BYTES, HEAD_LIMIT);
    const auto head_of = [](std::size_t total) {
        const std::string start = "GET / HTTP/1.1\r\nX: ";
        const std::string end = "\r\n\r\n";
        return cat({start, std::string(total - start.size() - end.size(), 'a'), end});
    };
    const auto largest = parse_request_head(head_of(HEAD_LIMIT));
    ASSERT_EQ(largest.status, Status::Complete);
    EXPECT_EQ(largest.request.head_size, HEAD_LIMIT);
    const auto over = parse_request_head(head_of(HEAD_LIMIT + 1));
    EXPECT_EQ(over.status, Status::Bad);
    EXPECT_EQ(over.http_status, 431);
}

TEST(HttpRequest, SurvivesEveryPrefixOfARequest) {
    const std::string bytes =
        "POST /__bridge/call HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: 2\r\n\r\n{}";
    // n runs up to the full length, so every cut, including the empty one and cuts inside the
    // request line or a header, must come out Incomplete or Complete and never Bad.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const auto out = parse_request_head(std::string_view(bytes).substr(0, n));
        EXPECT_NE(out.status, Status::Bad) << n;
    }
}

}  // namespace
