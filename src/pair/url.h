#pragma once
// Absolute http(s) URLs as the client sends them, and the resolution of a
// redirect's Location against the address that answered. Pure code.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvane {

struct Url {
    std::string scheme;  // "http" or "https", lower-case
    std::string host;    // as written, without the brackets of an IPv6 literal
    std::uint16_t port = 0;
    std::string target;  // path and query, never empty, begins with "/"; no fragment

    bool is_https() const { return scheme == "https"; }
    std::string to_string() const;
};

// Parses an absolute http or https URL. Addresses with user information are
// refused (they are a classic way to disguise the real host), and so are control
// characters; blanks and non-ASCII bytes of the target are percent-encoded.
Result<Url> parse_url(std::string_view text);

// Resolves a reference (absolute, "//host/...", "/path", "?query", or relative
// to the base's folder) against the base; the fragment is dropped.
Result<Url> resolve_reference(const Url& base, std::string_view reference);

// Same scheme, same host (ASCII case ignored) and same port.
bool same_origin(const Url& a, const Url& b);

}  // namespace tolvane
