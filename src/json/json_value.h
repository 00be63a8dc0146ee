#pragma once
// A parsed JSON document that keeps what a strict reader needs to judge it:
// object members in document order with repeated keys kept, number literals as
// written, and where each value starts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::json {

struct Position {
    std::size_t line = 1;    // 1-based
    std::size_t column = 0;  // 1-based column of the value's first character
};

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Member;

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's content (unescaped UTF-8), or a number literal as written
    std::vector<Value> items;     // array elements
    std::vector<Member> members;  // object members in document order; repeated keys kept
    Position position;            // the value's first character
    Position end;                 // the value's last character

    bool is_null() const { return kind == Kind::Null; }
    bool is_bool() const { return kind == Kind::Bool; }
    bool is_number() const { return kind == Kind::Number; }
    bool is_string() const { return kind == Kind::String; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_object() const { return kind == Kind::Object; }

    // The first member with this key, or nullptr (objects only).
    const Value* find(std::string_view key) const;

    // A number written as a plain integer (digits only: no sign, no fraction, no
    // exponent) that fits in 64 bits unsigned; none otherwise.
    std::optional<std::uint64_t> as_u64() const;

    // How a reader's error names this value: "null", "boolean `true`",
    // "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
    std::string describe() const;
};

struct Member {
    std::string key;
    Position key_position;  // the key's opening quotation mark
    Position key_end;       // the key's closing quotation mark
    Value value;
};

}  // namespace tolvane::json
