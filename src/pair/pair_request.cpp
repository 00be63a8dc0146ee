/*
 * Builds and reads the texts of the pairing exchange. The typed code is reduced to its letters and
 * digits and upper-cased, and the request body and the status are written as compact JSON. The
 * answer's token is accepted only when it carries the device-token prefix. Nothing here touches
 * the network or keeps state.
 */
#include "pair/pair_request.h"

#include "common/ascii.h"
#include "common/fixed_values.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "pair/pairing.h"

namespace tolvane {

std::string code_format_error() {
    return "Codes look like ABCD-EFGH. Get one on your " + std::string(SERVICE_SITE_NAME) +
           " dashboard.";
}

std::string keep_ascii_alphanumeric(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (is_ascii_alpha(c) || is_ascii_digit(c))
            out += c;
    }
    return out;
}

std::optional<std::string> normalize_pair_code(std::string_view typed_code) {
    // Separators are removed before the length is checked: " abcd-efgh " becomes "ABCDEFGH", while
    // "abcd-efg" is left with seven characters and gives none.
    std::string code = keep_ascii_alphanumeric(typed_code);
    if (code.size() != PAIR_CODE_LENGTH)
        return std::nullopt;
    for (char& c : code)
        c = ascii_upper(c);
    return code;
}

std::string pair_request_json(std::string_view code, std::string_view device_name) {
    json::Writer writer(json::Writer::Style::Compact);
    writer.begin_object();
    writer.key("code");
    writer.string(code);
    writer.key("deviceName");
    writer.string(device_name);
    writer.end_object();
    return writer.take();
}

Result<std::string> token_from_pair_response(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed)
        return Error{parsed.error()};
    const json::Value& answer = parsed.value();
    const json::Value* token = answer.is_object() ? answer.find("token") : nullptr;
    // A non-object answer, a missing or non-string token and a wrong prefix all lead to the same
    // message.
    if (!token || !token->is_string() || !token->text.starts_with(DEVICE_TOKEN_PREFIX)) {
        return Error{"The server did not send a device token."};
    }
    return token->text;
}

std::string format_linked_message(std::string_view device_name) {
    return "pair: linked as \"" + std::string(device_name) + "\"";
}

std::string pair_status_to_json(const PairStatus& status) {
    json::Writer writer(json::Writer::Style::Compact);
    writer.begin_object();
    writer.key("linked");
    writer.boolean(status.linked);
    writer.key("server");
    writer.string(status.server);
    writer.end_object();
    return writer.take();
}

}  // namespace tolvane
