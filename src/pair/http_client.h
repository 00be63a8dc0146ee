#pragma once
// The blocking HTTP client every request to the service goes through (WinHTTP,
// TLS by the system). One client per request; nothing is kept between requests.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/fixed_values.h"
#include "common/result.h"
#include "pair/redirect_policy.h"

namespace tolvane {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    std::uint16_t status = 0;
    // The body as text (invalid UTF-8 replaced by U+FFFD), or why it could not be
    // read (for example a body longer than 10 MiB).
    Result<std::string> body = Error{"body not read"};
};

struct HttpSettings {
    std::string user_agent{USER_AGENT};
    std::chrono::milliseconds connect_timeout{30'000};
    // The whole request: name lookup, connecting, sending, waiting, reading the body.
    std::chrono::milliseconds request_timeout{60'000};
    int max_redirects = MAX_REDIRECTS;
    std::uint64_t max_body_bytes = 10 * 1024 * 1024;
};

class HttpAgent {
  public:
    HttpAgent() = default;
    explicit HttpAgent(HttpSettings settings) : settings_(std::move(settings)) {}

    // POST with the given headers and body. A transport failure (no connection,
    // name lookup, TLS, timeout, too many redirects, a refused redirect) gives an
    // error with its description; every answer, 400 and above included, gives a
    // response. Redirects are followed by the rules of decide_redirect: the
    // Authorization header never leaves the origin it was given for.
    // Callable from any thread.
    Result<HttpResponse> post(const std::string& url, const std::vector<HttpHeader>& headers,
                              const std::string& body) const;

    const HttpSettings& settings() const { return settings_; }

  private:
    HttpSettings settings_;
};

// A new client with the program's settings: user agent "TolvaneDesktop/0.1.0",
// 30 s to connect, 60 s for the whole request, at most 5 redirects.
HttpAgent http_agent();

}  // namespace tolvane
