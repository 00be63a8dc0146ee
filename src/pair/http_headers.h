#pragma once
// Request headers as the client sends them, and what a followed redirect keeps
// of them. Pure code.

#include <string>
#include <vector>

#include "common/result.h"
#include "pair/http_client.h"
#include "pair/redirect_policy.h"

namespace tolvane {

// "Name: value\r\n" for each header. A name that is not an HTTP token, or a value
// with a line break or another control character, is refused: it would let one
// header smuggle in others.
Result<std::string> header_block(const std::vector<HttpHeader>& headers);

// The headers for the request a redirect leads to: Authorization only within the
// origin, Content-* only while the body is sent again.
std::vector<HttpHeader> headers_after_redirect(std::vector<HttpHeader> headers,
                                               const RedirectDecision& decision);

}  // namespace tolvane
