// The client on WinHTTP, in synchronous mode. WinHTTP has no limit for a whole
// request, so every phase (lookup, connect, send, wait, each read of the body)
// gets at most what is left of the request's time. It never follows redirects
// itself: each hop is sent by us, as decide_redirect says.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <optional>

#include "common/unique_handle.h"
#include "common/utf.h"
#include "pair/http_client.h"
#include "pair/http_headers.h"
#include "pair/url.h"

namespace tolvane {
namespace {

// Lets UniqueResource own a WinHTTP handle, with null as the empty value and WinHttpCloseHandle as
// its release.
struct InternetHandleTraits {
    using Handle = HINTERNET;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueResource<InternetHandleTraits>;

// Where the system has no text for a WinHTTP code (Wine has none), the common
// ones still get a sentence.
std::string fallback_winhttp_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return "The operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "The server name or address could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "A connection with the server could not be established";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "The connection with the server was reset or terminated";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "The server returned an invalid or unrecognized response";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "A security error occurred";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return "An error occurred in the secure channel support";
        case ERROR_WINHTTP_SECURE_INVALID_CA:
            return "The certificate was issued by an untrusted authority";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return "The certificate's host name does not match";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return "The certificate has expired or is not yet valid";
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return "The operation was cancelled";
        default:
            return "WinHTTP error " + std::to_string(code);
    }
}

// The system's description of a WinHTTP (or general) error code.
std::string winhttp_error_text(DWORD code) {
    // WinHTTP's codes keep their texts in winhttp.dll's message table, so that module is searched
    // as well when it is loaded; otherwise only the system table is searched.
    HMODULE module = GetModuleHandleW(L"winhttp.dll");
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_FROM_SYSTEM | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    UniqueLocalMemory owned(buffer);
    if (length == 0 || buffer == nullptr)
        return fallback_winhttp_text(code);
    std::wstring_view text(buffer, length);
    // Trailing line breaks and blanks are trimmed so the text fits inside a longer message; a text
    // that is only blanks is treated like a missing one.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    if (text.empty())
        return fallback_winhttp_text(code);
    return utf16_to_utf8(text);
}

Error last_winhttp_error() {
    return Error{winhttp_error_text(GetLastError())};
}

class Deadline {
  public:
    // Uses steady_clock, so a change of the wall clock neither lengthens nor shortens the request.
    explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
    // Milliseconds left, at least 1 while time is left (WinHTTP reads 0 as "no
    // limit"), none once it has passed.
    std::optional<int> remaining_ms() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        // The cast truncates, so with less than 1 ms left the count is 0 and none is returned.
        // Larger values are capped at INT_MAX for the WinHTTP calls that take an int.
        if (left <= 0)
            return std::nullopt;
        return static_cast<int>(std::min<long long>(left, INT_MAX));
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point end_;
};

Error timed_out() {
    return Error{winhttp_error_text(ERROR_WINHTTP_TIMEOUT)};
}

// Bounds every timeout of the request by the time left. A timeout once it is
// gone; WinHTTP's own error if it refuses the limits.
Result<void> bound_timeouts(HINTERNET request, const Deadline& deadline,
                            std::chrono::milliseconds connect) {
    const auto left = deadline.remaining_ms();
    if (!left)
        return timed_out();
    // Example: a connect setting of 30000 ms with 12000 ms left gives 12000 for resolve, connect,
    // send and receive alike.
    const int connect_ms = static_cast<int>(std::min<long long>(connect.count(), *left));
    // The wait for the answer's head has a limit of its own (90 s by default).
    DWORD head_ms = static_cast<DWORD>(*left);
    // A connect setting of 0 would give 0, which WinHTTP reads as no limit; the max turns it into
    // 1 ms.
    if (!WinHttpSetTimeouts(request, *left, std::max(connect_ms, 1), *left, *left) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms,
                          sizeof head_ms)) {
        return last_winhttp_error();
    }
    return {};
}

// A phase that failed once the request's time was up failed for that reason,
// whatever the layer below called it (Wine reports a socket timeout, 10060).
Error phase_error(const Deadline& deadline) {
    // Captured before anything else runs, so the failed call's code cannot be overwritten.
    const DWORD code = GetLastError();
    const auto left = deadline.remaining_ms();
    // Fewer than 20 ms left counts as time up, so a failure right at the deadline is reported as a
    // timeout.
    if (!left || *left < 20)
        return timed_out();
    return Error{winhttp_error_text(code)};
}

// Holds the handles of one hop. Members are destroyed in reverse order, so the request handle
// closes before its connection. The request stays open after send_once so the body can still be
// read from it.
struct Exchange {
    UniqueInternet connection;
    UniqueInternet request;
    std::uint16_t status = 0;
    // Set only for the redirect statuses that decide_redirect follows, and only when the answer
    // has a Location.
    std::optional<std::string> location;
};

std::optional<std::string> query_location(HINTERNET request) {
    DWORD size = 0;
    // The first call only asks for the size in bytes; any result other than
    // ERROR_INSUFFICIENT_BUFFER means there is no Location to read.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                             text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    // After a successful call, size holds the bytes written without the terminating null, so the
    // string is cut to the header's length.
    text.resize(size / sizeof(wchar_t));
    return utf16_to_utf8(text);
}

// Sends one request and waits for the answer's head.
Result<Exchange> send_once(HINTERNET session, const Url& url, const std::string& method,
                           const std::vector<HttpHeader>& headers, std::string_view body,
                           const Deadline& deadline, const HttpSettings& settings) {
    // Headers are checked before any handle is opened, so a bad header costs no connection.
    auto block = header_block(headers);
    if (!block)
        return Error{block.error()};
    // WinHttpSendRequest takes the length as a DWORD; a longer body would be cut short by the cast
    // below.
    if (body.size() > MAXDWORD)
        return Error{"request body too large"};

    Exchange exchange;
    // A new connection for each hop, because a redirect may change host or port; the session is
    // shared across hops.
    exchange.connection.reset(
        WinHttpConnect(session, utf8_to_utf16(url.host).c_str(), url.port, 0));
    if (!exchange.connection)
        return last_winhttp_error();
    exchange.request.reset(
        WinHttpOpenRequest(exchange.connection.get(), utf8_to_utf16(method).c_str(),
                           utf8_to_utf16(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, url.is_https() ? WINHTTP_FLAG_SECURE : 0));
    if (!exchange.request)
        return last_winhttp_error();
    HINTERNET request = exchange.request.get();

    // Cookies are disabled as well, so WinHTTP does not carry cookies from one answer into the
    // next hop.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
        return last_winhttp_error();
    }
    const std::wstring wide_headers = utf8_to_utf16(block.value());
    // A length of -1 lets WinHTTP find the end at the null. ADD with REPLACE adds each header, or
    // replaces one of the same name already on the request.
    if (!wide_headers.empty() &&
        !WinHttpAddRequestHeaders(request, wide_headers.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return last_winhttp_error();
    }

    // Set just before sending, so resolve, connect and send get at most the time that is left.
    if (auto bounded = bound_timeouts(request, deadline, settings.connect_timeout); !bounded)
        return Error{bounded.error()};
    const auto length = static_cast<DWORD>(body.size());
    // An empty body is sent as no request data; the total length equals the data length because
    // the whole body goes in this one call.
    void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0)) {
        return phase_error(deadline);
    }
    // Set again before waiting for the head, because sending has used part of the time.
    if (auto bounded = bound_timeouts(request, deadline, settings.connect_timeout); !bounded)
        return Error{bounded.error()};
    if (!WinHttpReceiveResponse(request, nullptr))
        return phase_error(deadline);

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return last_winhttp_error();
    }
    // Every status is returned, error statuses included; only the redirect statuses have their
    // Location read.
    exchange.status = static_cast<std::uint16_t>(status);
    if (is_followed_redirect_status(exchange.status))
        exchange.location = query_location(request);
    return exchange;
}

Result<std::string> read_body(HINTERNET request, const Deadline& deadline,
                              const HttpSettings& settings) {
    std::string bytes;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        // Bounded before each read, so a slow body cannot outlast the request's time.
        if (auto bounded = bound_timeouts(request, deadline, settings.connect_timeout); !bounded)
            return Error{bounded.error()};
        DWORD got = 0;
        if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
            return phase_error(deadline);
        }
        if (got == 0)
            break;
        // Checked before appending: with the 10 MiB default, 10485760 bytes in total pass and one
        // byte more fails, so the string never grows past the limit.
        if (bytes.size() + got > settings.max_body_bytes) {
            return Error{"the answer's body is longer than " +
                         std::to_string(settings.max_body_bytes) + " bytes"};
        }
        bytes.append(buffer.data(), got);
    }
    return utf8_lossy(bytes);
}

}  // namespace

Result<HttpResponse> HttpAgent::post(const std::string& url, const std::vector<HttpHeader>& headers,
                                     const std::string& body) const {
    // The deadline starts before parsing and before opening the session, so every hop and the body
    // read share one time budget.
    const Deadline deadline(settings_.request_timeout);
    auto parsed = parse_url(url);
    if (!parsed)
        return Error{parsed.error()};
    Url current = std::move(parsed).value();
    std::string method = "POST";
    std::vector<HttpHeader> request_headers = headers;
    bool send_body = true;

    // One session serves every hop of this call and is closed when post returns.
    UniqueInternet session(WinHttpOpen(utf8_to_utf16(settings_.user_agent).c_str(),
                                       WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return last_winhttp_error();
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // Belt and braces: each request also disables redirects, which every WinHTTP honours.
    WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

    // Each iteration's exchange is destroyed at the end of that iteration, so a followed hop's
    // handles close before the next hop opens.
    for (int followed = 0;;) {
        auto exchange =
            send_once(session.get(), current, method, request_headers,
                      send_body ? std::string_view(body) : std::string_view(), deadline, settings_);
        if (!exchange)
            return Error{exchange.error()};
        const RedirectDecision decision =
            decide_redirect(current, method, exchange.value().status, exchange.value().location,
                            followed, settings_.max_redirects);
        switch (decision.action) {
            case RedirectAction::Deliver: {
                HttpResponse response;
                response.status = exchange.value().status;
                // A body that cannot be read still gives a response: the status, with the error in
                // body.
                response.body = read_body(exchange.value().request.get(), deadline, settings_);
                return response;
            }
            case RedirectAction::Refuse:
                return Error{decision.error};
            case RedirectAction::Follow:
                // Filtering works on the list that was already filtered, so an Authorization
                // header dropped on one hop stays dropped even if a later hop returns to the
                // origin.
                request_headers = headers_after_redirect(std::move(request_headers), decision);
                current = decision.url;
                method = decision.method;
                // Example: a POST answered by 302 becomes a GET without a body; if a 307 follows,
                // the GET is repeated and the body stays unsent.
                send_body = send_body && decision.keep_body;
                ++followed;
                break;
        }
    }
}

}  // namespace tolvane
