#pragma once
// Handing a web address to the user's default browser.

#include <string>
#include <string_view>

#include "common/fixed_values.h"

namespace tolvane {

// The service's dashboard page. Always the built-in origin: TOLVANE_API_BASE
// moves the API, never the page the user is sent to.
inline std::string dashboard_address() {
    return std::string(DEFAULT_API_BASE) + "/dashboard";
}

// Starts "rundll32 url.dll,FileProtocolHandler <address>" without waiting for
// it. Fire-and-forget: a failure to start is dropped without a log line.
void open_url(std::string_view address);

}  // namespace tolvane
