#pragma once
// The system's own description of a Win32 error code.

#include <cstdint>
#include <string>

namespace tolvane {

// FormatMessageW's text for the code, without the trailing line end
// (for example "The system cannot find the file specified.").
std::string system_error_text(std::uint32_t code);

// system_error_text of GetLastError().
std::string last_error_text();

}  // namespace tolvane
