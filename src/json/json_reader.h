#pragma once
// Strict JSON (RFC 8259) reader. Pure code, no exceptions.

#include <string_view>

#include "common/result.h"
#include "json/json_value.h"

namespace tolvane::json {

// Deeper nesting than this is refused rather than risking the stack.
inline constexpr int MAX_DEPTH = 128;

// Parses one JSON value; only blanks, tabs, line feeds and carriage returns may
// surround it. The error text names the problem and ends with
// " at line {} column {}" (for example "EOF while parsing a value at line 1 column 0").
Result<Value> parse(std::string_view text);

// The error text for a problem found at a position, in the reader's own form.
std::string error_at(std::string_view what, Position where);

}  // namespace tolvane::json
