/*
 * Decides one redirect hop from the status, the Location and the count of hops already followed.
 * The checks run in order: a followable status with a Location, the hop limit, a target that
 * resolves, and no step down from https to http. Only a decision that passes every check gets a
 * URL, a method and the keep flags.
 */
#include "pair/redirect_policy.h"

namespace tolvane {

bool is_followed_redirect_status(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectDecision decide_redirect(const Url& current, std::string_view method, std::uint16_t status,
                                 const std::optional<std::string>& location, int followed_so_far,
                                 int max_redirects) {
    RedirectDecision decision;
    if (!is_followed_redirect_status(status) || !location)
        return decision;

    // With max_redirects 5, hops with followed_so_far 0 to 4 can pass and the sixth redirect is
    // refused.
    if (followed_so_far >= max_redirects) {
        decision.action = RedirectAction::Refuse;
        decision.error = "too many redirects (more than " + std::to_string(max_redirects) + ")";
        return decision;
    }
    auto next = resolve_reference(current, *location);
    if (!next) {
        decision.action = RedirectAction::Refuse;
        decision.error = "invalid redirect location: " + next.error();
        return decision;
    }
    if (current.is_https() && !next.value().is_https()) {
        decision.action = RedirectAction::Refuse;
        decision.error = "refused a redirect from https to http";
        return decision;
    }

    decision.action = RedirectAction::Follow;
    decision.url = std::move(next).value();
    // As browsers do: 303 turns everything but HEAD into GET; 301 and 302 turn
    // only POST into GET; 307 and 308 repeat the request as it was.
    const bool becomes_get = (status == 303 && method != "HEAD") ||
                             ((status == 301 || status == 302) && method == "POST");
    decision.method = becomes_get ? "GET" : std::string(method);
    decision.keep_body = !becomes_get;
    decision.keep_authorization = same_origin(current, decision.url);
    return decision;
}

}  // namespace tolvane
