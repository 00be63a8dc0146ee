#pragma once
// Linking this PC to the service with a code from the dashboard.

#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvane {

struct PairStatus {
    bool linked = false;  // a usable device token is stored
    std::string server;   // the API base in use
};

// Blocks for the whole exchange; callable from any thread.
Result<PairStatus> pair_with_code(std::string_view typed_code);
PairStatus read_pair_status();
std::string pair_status_to_json(const PairStatus& status);  // compact

std::string keep_ascii_alphanumeric(std::string_view text);
std::string format_linked_message(std::string_view device_name);

}  // namespace tolvane
