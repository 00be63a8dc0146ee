#pragma once
// What the page host's threads do with one connection's socket: sends and
// waits with a deadline, and the body read. Every socket of the host is
// non-blocking for its whole life. Each call touches only the socket it is
// given, so any thread may make it for a connection it owns.

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

using PageClock = std::chrono::steady_clock;

// "Winsock error {n}" for the calling thread's last error.
std::string wsa_error_text();

// Until the given time, rounded up so that a wait does not end just before it.
std::chrono::milliseconds time_until(PageClock::time_point when);

// How a send ended: everything went out, the deadline passed first, or the
// connection failed (or the host stopped).
enum class SendOutcome { Sent, TimedOut, Failed };

// Sends the pieces, in order, as one stream of bytes. Where the socket has no
// room it waits for some, until the deadline and no longer, looking at
// `stopping` between waits; a deadline already past makes it send only what
// the socket takes at once. The socket must be non-blocking: no send of the
// host may wait on a peer without a bound, whatever the peer does.
SendOutcome send_all(SOCKET s, std::span<const std::string_view> pieces,
                     PageClock::time_point deadline, const std::atomic<bool>& stopping);
SendOutcome send_all(SOCKET s, std::string_view data, PageClock::time_point deadline,
                     const std::atomic<bool>& stopping);

// Sends what the socket takes at once of `data`, without waiting: how many
// bytes went (0 when it had no room), or none when the connection failed.
std::optional<std::size_t> send_some(SOCKET s, std::string_view data);

// Waits until the socket has bytes (or its peer closed) for at most `wait`.
bool wait_readable(SOCKET s, std::chrono::milliseconds wait);

// Waits until the socket can take bytes (or failed) for at most `wait`.
bool wait_writable(SOCKET s, std::chrono::milliseconds wait);

// Drops any event selection. The socket stays non-blocking, as selection
// left it, so that neither a send nor a receive on it can wait unbounded.
bool leave_selection(SOCKET s);

// Makes the socket's close a reset that drops whatever it still holds for a
// peer that did not take it in time: nothing of ours stays queued for it.
void reset_on_close(SOCKET s);
// Whether reset_on_close was called for the socket.
bool resets_on_close(SOCKET s);

// Reads until `bytes` holds `whole` bytes, asking the socket only for what is
// still missing, so that bytes sent after the body (a pipelined request, or
// garbage) are never taken in and `bytes` never grows past `whole`. False
// when the deadline passed, the peer left or `stopping` was set (looked at
// between waits of at most `look_every`).
bool read_exactly(SOCKET s, std::string& bytes, std::size_t whole, PageClock::time_point deadline,
                  const std::atomic<bool>& stopping, std::chrono::milliseconds look_every);

}  // namespace shell
