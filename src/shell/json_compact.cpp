/*
 * Serializes a parsed JSON value back into text with no whitespace. It recurses through arrays and
 * object members in their stored order, and quotes strings and keys through the JSON writer.
 */
#include "shell/json_compact.h"

#include "json/json_writer.h"

namespace shell {
namespace {

void append(std::string& out, const tolvane::json::Value& v) {
    using tolvane::json::Kind;
    switch (v.kind) {
        case Kind::Null:
            out += "null";
            return;
        case Kind::Bool:
            out += v.boolean ? "true" : "false";
            return;
        // Numbers are copied from their stored text, so the digits that were parsed come back
        // unchanged rather than reformatted.
        case Kind::Number:
            out += v.text;
            return;
        case Kind::String:
            tolvane::json::append_quoted(out, v.text);
            return;
        case Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0)
                    out += ',';
                append(out, v.items[i]);
            }
            out += ']';
            return;
        case Kind::Object:
            out += '{';
            // Members are written in stored order, so duplicate keys, if present in members, are
            // written twice.
            for (std::size_t i = 0; i < v.members.size(); ++i) {
                if (i > 0)
                    out += ',';
                tolvane::json::append_quoted(out, v.members[i].key);
                out += ':';
                append(out, v.members[i].value);
            }
            out += '}';
            return;
    }
}

}  // namespace

std::string compact_json(const tolvane::json::Value& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace shell
