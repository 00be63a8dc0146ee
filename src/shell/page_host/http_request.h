#pragma once
// Reading an HTTP/1.1 request head from untrusted bytes. Pure code: no system
// calls. Anything outside the small subset the page host needs is refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::http {

inline constexpr std::size_t MAX_HEAD_BYTES = 16 * 1024;
inline constexpr std::size_t MAX_BODY_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_HEADERS = 64;
inline constexpr std::size_t MAX_TARGET_BYTES = 4096;

struct Header {
    std::string name;   // as sent
    std::string value;  // without surrounding blanks
};

struct Request {
    std::string method;
    std::string target;  // as sent: "/index.html?x"
    std::string path;    // the target before any '?'
    std::vector<Header> headers;
    std::size_t head_size = 0;       // bytes up to and including the blank line
    std::size_t content_length = 0;  // 0 when absent

    // The value of the only header of that name (ASCII case ignored); none when
    // absent or given more than once.
    std::optional<std::string_view> header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
};

struct ParseOutcome {
    enum class Status { Incomplete, Complete, Bad };
    Status status = Status::Incomplete;
    Request request;      // Complete only
    int http_status = 0;  // Bad only: 400, 405, 413, 414, 431, 501, 505
    std::string reason;   // Bad only: a short description
};

// Looks for a complete request head at the start of the bytes. Incomplete means
// more bytes are needed (never when the bytes already exceed MAX_HEAD_BYTES).
ParseOutcome parse_request_head(std::string_view bytes);

// The reason phrase of the statuses the page host sends.
std::string_view status_text(int status);

}  // namespace shell::http
