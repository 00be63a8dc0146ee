#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// TOLVANE_API_BASE with surrounding white space and then every trailing "/"
// removed, read afresh at every call; DEFAULT_API_BASE when that leaves nothing
// or the variable is unset or not valid Unicode.
std::string api_base();

// The same rule over a given value (none: unset or not valid Unicode). Pure.
std::string api_base_from(const std::optional<std::string>& value);

}  // namespace tolvane
