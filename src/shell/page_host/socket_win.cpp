// Socket calls of the page host, made by whichever of its threads owns the
// connection: the accepting thread while a head arrives, the connection's own
// thread after.

#include "shell/page_host/socket.h"

#include <algorithm>

#include "shell/page_host/http_request.h"

namespace shell {

std::string wsa_error_text() {
    return "Winsock error " + std::to_string(::WSAGetLastError());
}

std::chrono::milliseconds time_until(PageClock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - PageClock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

bool send_all(SOCKET s, std::string_view data) {
    while (!data.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
        const int sent = ::send(s, data.data(), chunk, 0);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool wait_readable(SOCKET s, std::chrono::milliseconds wait) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{static_cast<long>(wait.count() / 1000),
               static_cast<long>((wait.count() % 1000) * 1000)};
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

bool make_blocking(SOCKET s) {
    ::WSAEventSelect(s, nullptr, 0);
    u_long blocking = 0;
    return ::ioctlsocket(s, FIONBIO, &blocking) == 0;
}

bool read_exactly(SOCKET s, std::string& bytes, std::size_t whole, PageClock::time_point deadline,
                  const std::atomic<bool>& stopping, std::chrono::milliseconds look_every) {
    // Read straight into place: the body arrives once, in as few reads as the
    // socket allows, and `bytes` ends as it was read so far on a failure.
    std::size_t have = bytes.size();
    bytes.resize(std::max(have, whole));
    while (have < whole) {
        const auto left = time_until(deadline);
        if (stopping || left.count() <= 0)
            break;
        if (!wait_readable(s, std::min(left, look_every)))
            continue;
        const std::size_t wanted = std::min<std::size_t>(whole - have, 1 << 30);
        const int n = ::recv(s, bytes.data() + have, static_cast<int>(wanted), 0);
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    const bool whole_read = have >= whole;
    bytes.resize(have);
    return whole_read;
}

std::string response_head(int status, std::string_view content_type, std::size_t length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    head += http::status_text(status);
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: " + std::to_string(length);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

void send_response(SOCKET s, int status, std::string_view content_type, std::string_view body,
                   bool head_only) {
    std::string out = response_head(status, content_type, body.size());
    if (!head_only)
        out += body;
    send_all(s, out);
}

void send_status(SOCKET s, int status) {
    send_response(s, status, "text/plain; charset=utf-8", http::status_text(status));
}

}  // namespace shell
