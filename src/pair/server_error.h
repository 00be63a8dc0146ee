#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

// The body's JSON string member "error", else "Server answered HTTP {status}".
std::string server_error_message(std::uint16_t status, std::string body);

}  // namespace tolvane
