#pragma once
// What the page host's threads do with one connection's socket: plain sends
// and waits, the body read, and the fixed form of the host's answers. Each
// call touches only the socket it is given, so any thread may make it for a
// connection it owns.

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace shell {

using PageClock = std::chrono::steady_clock;

// "Winsock error {n}" for the calling thread's last error.
std::string wsa_error_text();

// Until the given time, rounded up so that a wait does not end just before it.
std::chrono::milliseconds time_until(PageClock::time_point when);

// Sends everything on a blocking socket; false when the connection failed.
bool send_all(SOCKET s, std::string_view data);

// Waits until the socket has bytes (or its peer closed) for at most `wait`.
bool wait_readable(SOCKET s, std::chrono::milliseconds wait);

// Drops any event selection and makes the socket blocking again.
bool make_blocking(SOCKET s);

// Reads until `bytes` holds `whole` bytes, asking the socket only for what is
// still missing, so that bytes sent after the body (a pipelined request, or
// garbage) are never taken in and `bytes` never grows past `whole`. False
// when the deadline passed, the peer left or `stopping` was set (looked at
// between waits of at most `look_every`).
bool read_exactly(SOCKET s, std::string& bytes, std::size_t whole, PageClock::time_point deadline,
                  const std::atomic<bool>& stopping, std::chrono::milliseconds look_every);

// The head of an answer that closes the connection after its body.
std::string response_head(int status, std::string_view content_type, std::size_t length);

// Sends a whole answer; failures are the peer's loss and are not reported.
void send_response(SOCKET s, int status, std::string_view content_type, std::string_view body,
                   bool head_only = false);

// An answer whose body is the status's reason phrase.
void send_status(SOCKET s, int status);

}  // namespace shell
