#pragma once
// Windows data protection bound to the current user, with the program's fixed
// entropy and never a prompt.

#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvane {

enum class DpapiDirection { Protect, Unprotect };

// The protected or unprotected bytes, or "DPAPI: {}" with the system's
// description of the failure.
Result<std::string> dpapi_transform(std::string_view bytes, DpapiDirection direction);

}  // namespace tolvane
