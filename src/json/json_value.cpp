/*
 * Read-only helpers over a parsed Value: member lookup, conversion of an integer literal to 64
 * bits, and the phrase that errors use to name a value.
 */
#include "json/json_value.h"

#include "json/json_writer.h"

namespace tolvane::json {

// A linear scan. When a key repeats, the first occurrence in document order wins.
const Value* Value::find(std::string_view key) const {
    for (const Member& m : members) {
        if (m.key == key)
            return &m.value;
    }
    return nullptr;
}

// Only plain digits are accepted, so `-1`, `1.0` and `1e3` give none.
std::optional<std::uint64_t> Value::as_u64() const {
    if (kind != Kind::Number || text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects the step when value * 10 + digit would pass UINT64_MAX. With value
        // 1844674407370955161, digit 5 reaches the maximum exactly, while digit 6 gives none.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string Value::describe() const {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return boolean ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            // A literal is an integer unless it holds a point or an exponent, so `-3` is an
            // integer and `1E2` is floating point.
            if (text.find_first_of(".eE") == std::string::npos)
                return "integer `" + text + "`";
            return "floating point `" + text + "`";
        case Kind::String:
            return "string " + quote(text);
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    // Reached only for a kind outside the listed enumerators.
    return "value";
}

}  // namespace tolvane::json
