#pragma once
// The texts of the pairing exchange: the typed code, the request body and the
// token in the answer. Pure code.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvane {

inline constexpr std::size_t PAIR_CODE_LENGTH = 8;
inline constexpr std::string_view PAIR_PATH = "/api/desktop/redeem";
inline constexpr std::string_view FALLBACK_DEVICE_NAME = "Windows PC";

// The error for a code that is not eight letters and digits.
std::string code_format_error();

// Letters and digits of the typed code, upper-cased; none unless exactly eight.
std::optional<std::string> normalize_pair_code(std::string_view typed_code);

// {"code":"...","deviceName":"..."}, compact.
std::string pair_request_json(std::string_view code, std::string_view device_name);

// The token of a successful answer: a JSON object whose string "token" begins
// with DEVICE_TOKEN_PREFIX, taken as sent. Errors: the JSON reader's description,
// or "The server did not send a device token.".
Result<std::string> token_from_pair_response(std::string_view body);

}  // namespace tolvane
