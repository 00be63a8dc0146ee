/*
 * Uses an error answer's JSON string "error" as sent; bad JSON, a missing member or a non-string
 * value gives the generic status text.
 */
#include "pair/server_error.h"

#include "json/json_reader.h"

namespace tolvane {

std::string server_error_message(std::uint16_t status, std::string body) {
    const auto parsed = json::parse(body);
    if (parsed && parsed.value().is_object()) {
        const json::Value* error = parsed.value().find("error");
        if (error && error->is_string())
            return error->text;
    }
    return "Server answered HTTP " + std::to_string(status);
}

}  // namespace tolvane
