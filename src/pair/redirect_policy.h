#pragma once
// Whether and how the client follows one redirect. The client never lets the
// HTTP stack follow redirects on its own, because the decision carries the
// device token's safety: credentials never travel to another origin, and an
// https request is never continued over plain http. Pure code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pair/url.h"

namespace tolvane {

inline constexpr int MAX_REDIRECTS = 5;

enum class RedirectAction {
    Deliver,  // not a redirect we follow: the answer goes to the caller as it is
    Follow,   // send the next request as described
    Refuse,   // a transport failure with the given description
};

struct RedirectDecision {
    RedirectAction action = RedirectAction::Deliver;
    Url url;                          // Follow: where to
    std::string method;               // Follow: POST stays POST for 307/308; GET after 301/302/303
    bool keep_body = false;           // Follow: the body (and its Content-* headers) is sent again
    bool keep_authorization = false;  // Follow: only within the same origin
    std::string error;                // Refuse: why
};

// 301, 302, 303, 307 and 308: the statuses that carry a Location to follow.
bool is_followed_redirect_status(std::uint16_t status);

// The decision for one answer. followed_so_far counts the redirects already
// followed for this request; the one that would exceed max_redirects is refused.
RedirectDecision decide_redirect(const Url& current, std::string_view method, std::uint16_t status,
                                 const std::optional<std::string>& location, int followed_so_far,
                                 int max_redirects = MAX_REDIRECTS);

}  // namespace tolvane
