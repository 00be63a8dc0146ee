/*
 * Runs one pairing. The typed code is normalized, and a body carrying the computer's name is
 * posted to the API base. The token from a successful answer is saved, and then the status is read
 * back from storage. Every failure returns a message for the user; network and HTTP failures are
 * also logged.
 */
#include "pair/pairing.h"

#include "core/log.h"
#include "pair/api_base.h"
#include "pair/env_text.h"
#include "pair/http_client.h"
#include "pair/pair_request.h"
#include "pair/server_error.h"
#include "pair/token_store.h"

namespace tolvane {

Result<PairStatus> pair_with_code(std::string_view typed_code) {
    const auto code = normalize_pair_code(typed_code);
    if (!code)
        return Error{code_format_error()};

    // An unset or non-Unicode COMPUTERNAME falls back to FALLBACK_DEVICE_NAME; an empty value is
    // kept as an empty name.
    const std::string device_name =
        env_unicode_text(L"COMPUTERNAME").value_or(std::string(FALLBACK_DEVICE_NAME));
    const std::string body = pair_request_json(*code, device_name);
    const std::string url = api_base() + std::string(PAIR_PATH);

    auto answer = http_agent().post(url, {{"Content-Type", "application/json"}}, body);
    if (!answer) {
        log_warn("pair: network error: " + answer.error());
        // The base is read again: the message names the server in use right now.
        return Error{"Could not reach " + api_base() + ": " + answer.error()};
    }
    HttpResponse& response = answer.value();
    if (response.status >= 400) {
        // A body that could not be read counts as empty, so the message falls back to "Server
        // answered HTTP n".
        std::string text = response.body ? std::move(response.body).value() : std::string();
        std::string message = server_error_message(response.status, std::move(text));
        log_warn("pair: HTTP " + std::to_string(response.status) + ": " + message);
        return Error{std::move(message)};
    }
    if (!response.body)
        return Error{response.body.error()};
    auto token = token_from_pair_response(response.body.value());
    if (!token)
        return Error{token.error()};
    if (auto saved = save_token(token.value()); !saved)
        return Error{saved.error()};
    log_info(format_linked_message(device_name));
    // The status is reloaded from storage, so linked is true only when the token just saved reads
    // back.
    return read_pair_status();
}

PairStatus read_pair_status() {
    PairStatus status;
    status.linked = load_token().has_value();
    status.server = api_base();
    return status;
}

}  // namespace tolvane
