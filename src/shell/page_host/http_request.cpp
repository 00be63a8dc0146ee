/*
 * Parses a request head from raw bytes into a Request and refuses anything outside a strict
 * subset. parse_request_head finds the blank line and splits the head on CRLF. It checks the
 * request line's method, target and version, then each header's name and value with the token and
 * field helpers, and last the body-length rules. Every refusal goes through bad(), which carries
 * the HTTP status to send and a short reason. Request::header and header_count look headers up
 * with ASCII case ignored.
 */
#include "shell/page_host/http_request.h"

#include "common/ascii.h"

namespace shell::http {
namespace {

// The token characters of HTTP: letters, digits and the listed symbols, so separators such as ':'
// or a space never pass.
bool is_token_char(char c) {
    if (tolvane::is_ascii_alpha(c) || tolvane::is_ascii_digit(c))
        return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

bool is_token(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        if (!is_token_char(c))
            return false;
    }
    return true;
}

// Visible ASCII, blanks and tabs, and bytes of non-ASCII text; no controls.
bool is_field_value(std::string_view s) {
    // Bytes 0x80 and up pass, so UTF-8 text is allowed; tab is the only control kept, and DEL is
    // refused.
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

bool is_target(std::string_view s) {
    if (s.empty() || s.front() != '/' || s.size() > MAX_TARGET_BYTES)
        return false;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Spaces, controls, DEL and every non-ASCII byte are refused, so path is plain visible
        // ASCII.
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return true;
}

// Example: "  text/html \t" becomes "text/html".
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

ParseOutcome bad(int status, std::string reason) {
    ParseOutcome out;
    out.status = ParseOutcome::Status::Bad;
    out.http_status = status;
    out.reason = std::move(reason);
    return out;
}

}  // namespace

// A second match makes the lookup give up, so a repeated header reads as absent.
std::optional<std::string_view> Request::header(std::string_view name) const {
    const Header* found = nullptr;
    for (const Header& h : headers) {
        if (!tolvane::ascii_iequals(h.name, name))
            continue;
        if (found != nullptr)
            return std::nullopt;
        found = &h;
    }
    if (found == nullptr)
        return std::nullopt;
    return std::string_view(found->value);
}

std::size_t Request::header_count(std::string_view name) const {
    std::size_t n = 0;
    for (const Header& h : headers) {
        if (tolvane::ascii_iequals(h.name, name))
            ++n;
    }
    return n;
}

ParseOutcome parse_request_head(std::string_view bytes) {
    // Only the first blank line counts; any bytes after it are left to the caller.
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // No terminator yet: past the bound, more bytes cannot help, so this refuses instead of
        // asking for more.
        if (bytes.size() > MAX_HEAD_BYTES)
            return bad(431, "request head too large");
        return {};
    }
    if (end + 4 > MAX_HEAD_BYTES)
        return bad(431, "request head too large");
    // Keeping the last header's CRLF means the loop's find never returns npos.
    std::string_view head = bytes.substr(0, end + 2);  // every line ends with CRLF

    ParseOutcome out;
    Request& req = out.request;
    // Example: "GET / HTTP/1.1\r\nHost: x\r\n\r\n" has end 23, so head_size is 27 and the head
    // kept for parsing is 25 bytes.
    req.head_size = end + 4;

    bool first = true;
    while (!head.empty()) {
        const std::size_t eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        // Lines were split on CRLF, so any CR or LF left inside a line stands alone.
        if (line.find('\r') != std::string_view::npos ||
            line.find('\n') != std::string_view::npos) {
            return bad(400, "bare line break");
        }
        if (first) {
            first = false;
            const std::size_t sp1 = line.find(' ');
            // Exactly two single spaces are allowed: "GET  / HTTP/1.1" leaves an empty target,
            // which is_target refuses.
            const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos ||
                line.find(' ', sp2 + 1) != std::string_view::npos) {
                return bad(400, "malformed request line");
            }
            std::string_view method = line.substr(0, sp1);
            std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            std::string_view version = line.substr(sp2 + 1);
            if (!is_token(method) || method.size() > 16)
                return bad(400, "malformed method");
            // Any other HTTP version gets 505; anything else in that place is a malformed line.
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                if (version.starts_with("HTTP/"))
                    return bad(505, "unsupported version");
                return bad(400, "malformed version");
            }
            // Checked before is_target, which bounds the length too, so an over-long target gets
            // 414 rather than 400.
            if (target.size() > MAX_TARGET_BYTES)
                return bad(414, "target too long");
            if (!is_target(target))
                return bad(400, "malformed target");
            req.method = std::string(method);
            req.target = std::string(target);
            // The query stays in target only; routing uses path.
            req.path = std::string(target.substr(0, target.find('?')));
            continue;
        }
        if (line.empty())
            return bad(400, "malformed header");
        // Obsolete line folding is refused rather than joined to the header above it.
        if (line.front() == ' ' || line.front() == '\t')
            return bad(400, "folded header");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return bad(400, "malformed header");
        std::string_view name = line.substr(0, colon);
        std::string_view value = trim_blanks(line.substr(colon + 1));
        if (!is_token(name))
            return bad(400, "malformed header name");
        if (!is_field_value(value))
            return bad(400, "malformed header value");
        // Checked before adding, so at most MAX_HEADERS headers are kept.
        if (req.headers.size() == MAX_HEADERS)
            return bad(431, "too many headers");
        req.headers.push_back({std::string(name), std::string(value)});
    }
    if (first)
        return bad(400, "empty request");

    // Any Transfer-Encoding, even one on its own, is refused: only Content-Length bodies are read.
    if (req.header_count("Transfer-Encoding") > 0)
        return bad(501, "transfer codings unsupported");
    const std::size_t lengths = req.header_count("Content-Length");
    if (lengths > 1)
        return bad(400, "repeated Content-Length");
    if (lengths == 1) {
        // header() yields a value here because exactly one Content-Length exists.
        std::string_view text = *req.header("Content-Length");
        // Ten or more characters are refused as too large before any digit is read, so n stays
        // below a billion and cannot overflow; the bound itself has only seven digits.
        if (text.empty() || text.size() > 9) {
            return text.empty() ? bad(400, "malformed Content-Length") : bad(413, "body too large");
        }
        std::size_t n = 0;
        for (char c : text) {
            if (!tolvane::is_ascii_digit(c))
                return bad(400, "malformed Content-Length");
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        // Example: "1048577" parses to one byte over MAX_BODY_BYTES and gets 413.
        if (n > MAX_BODY_BYTES)
            return bad(413, "body too large");
        req.content_length = n;
    }
    out.status = ParseOutcome::Status::Complete;
    return out;
}

// Statuses not listed here get "Unknown" as their reason phrase.
std::string_view status_text(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

}  // namespace shell::http
