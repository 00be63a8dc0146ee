#pragma once
// A parsed JSON value written back in compact form (numbers as they were
// written). Pure code.

#include <string>

#include "json/json_value.h"

namespace shell {

std::string compact_json(const tolvane::json::Value& value);

}  // namespace shell
