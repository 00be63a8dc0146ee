/*
 * Turns request headers into the CRLF-separated block given to the HTTP stack, refusing any name
 * or value that could split that block. It also filters the header list when a redirect is
 * followed. Neither function keeps state.
 */
#include "pair/http_headers.h"

#include <algorithm>

#include "common/ascii.h"

namespace tolvane {
namespace {

bool is_token_char(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_field_value_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Tab and every byte from 0x20 up except DEL pass, so UTF-8 bytes above 0x7F are allowed while
    // CR and LF are not.
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

}  // namespace

Result<std::string> header_block(const std::vector<HttpHeader>& headers) {
    std::string block;
    for (const HttpHeader& header : headers) {
        if (header.name.empty() || !std::ranges::all_of(header.name, is_token_char)) {
            return Error{"invalid request header name \"" + header.name + "\""};
        }
        if (!std::ranges::all_of(header.value, is_field_value_char)) {
            return Error{"invalid value for request header " + header.name};
        }
        block += header.name + ": " + header.value + "\r\n";
    }
    return block;
}

std::vector<HttpHeader> headers_after_redirect(std::vector<HttpHeader> headers,
                                               const RedirectDecision& decision) {
    // Names are compared case-insensitively, so "AUTHORIZATION" and "Content-Length" also match;
    // all other headers are kept.
    std::erase_if(headers, [&](const HttpHeader& header) {
        const std::string name = ascii_lowercase(header.name);
        if (name == "authorization")
            return !decision.keep_authorization;
        if (name.starts_with("content-"))
            return !decision.keep_body;
        return false;
    });
    return headers;
}

}  // namespace tolvane
