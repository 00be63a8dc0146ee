// Socket calls of the page host, made by whichever of its threads owns the
// connection: the accepting thread while a head arrives, the connection's own
// thread after. Sockets are non-blocking from their acceptance on (event
// selection makes them so), so every wait here is a select with a bound.

#include "shell/page_host/socket.h"

#include <algorithm>

namespace shell {
namespace {

// How often a send that waits for room looks at the host's stop.
constexpr auto SEND_LOOK_EVERY = std::chrono::milliseconds(250);

}  // namespace

std::string wsa_error_text() {
    return "Winsock error " + std::to_string(::WSAGetLastError());
}

std::chrono::milliseconds time_until(PageClock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - PageClock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

SendOutcome send_all(SOCKET s, std::span<const std::string_view> pieces,
                     PageClock::time_point deadline, const std::atomic<bool>& stopping) {
    std::size_t piece = 0;
    std::size_t offset = 0;  // into pieces[piece]
    for (;;) {
        while (piece < pieces.size() && offset == pieces[piece].size()) {
            ++piece;
            offset = 0;
        }
        if (piece == pieces.size())
            return SendOutcome::Sent;
        // The pieces go in one call where the socket takes them, so that an
        // answer's head and body leave together.
        WSABUF buffers[8];
        DWORD count = 0;
        for (std::size_t i = piece; i < pieces.size() && count < std::size(buffers); ++i) {
            std::string_view rest = pieces[i].substr(i == piece ? offset : 0);
            if (rest.empty())
                continue;
            buffers[count++] = {static_cast<ULONG>(std::min<std::size_t>(rest.size(), 1 << 30)),
                                const_cast<char*>(rest.data())};
        }
        DWORD sent = 0;
        if (::WSASend(s, buffers, count, &sent, 0, nullptr, nullptr) == 0) {
            for (std::size_t left = sent; left > 0;) {
                const std::size_t here = std::min(left, pieces[piece].size() - offset);
                offset += here;
                left -= here;
                if (offset == pieces[piece].size()) {
                    ++piece;
                    offset = 0;
                }
            }
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return SendOutcome::Failed;
        if (stopping)
            return SendOutcome::Failed;
        const auto left = time_until(deadline);
        if (left.count() <= 0)
            return SendOutcome::TimedOut;
        wait_writable(s, std::min(left, SEND_LOOK_EVERY));
    }
}

SendOutcome send_all(SOCKET s, std::string_view data, PageClock::time_point deadline,
                     const std::atomic<bool>& stopping) {
    return send_all(s, std::span<const std::string_view>(&data, 1), deadline, stopping);
}

std::optional<std::size_t> send_some(SOCKET s, std::string_view data) {
    const int n =
        ::send(s, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)), 0);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (::WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    return std::nullopt;
}

namespace {

timeval as_timeval(std::chrono::milliseconds wait) {
    return {static_cast<long>(wait.count() / 1000),
            static_cast<long>((wait.count() % 1000) * 1000)};
}

}  // namespace

bool wait_readable(SOCKET s, std::chrono::milliseconds wait) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv = as_timeval(wait);
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

bool wait_writable(SOCKET s, std::chrono::milliseconds wait) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval tv = as_timeval(wait);
    return ::select(0, nullptr, &writable, &failed, &tv) > 0;
}

bool leave_selection(SOCKET s) {
    return ::WSAEventSelect(s, nullptr, 0) == 0;
}

void reset_on_close(SOCKET s) {
    const linger abort_at_close{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_at_close),
                 sizeof abort_at_close);
}

bool resets_on_close(SOCKET s) {
    linger at_close{};
    int size = sizeof at_close;
    return ::getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&at_close), &size) == 0 &&
           at_close.l_onoff != 0 && at_close.l_linger == 0;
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
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    const bool whole_read = have >= whole;
    bytes.resize(have);
    return whole_read;
}

}  // namespace shell
