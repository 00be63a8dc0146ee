#pragma once
// Strict reading of a record that is stored either as a JSON object or as an
// array of its values by position: a missing key or trailing element keeps its
// default, an unknown key is skipped (and may repeat), one of the record's own
// keys given twice, an extra element or any other top-level value is an error.
// Pure code.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json_reader.h"
#include "json/json_value.h"

namespace tolvane::json {

template <class Record>
struct RecordField {
    std::string_view key;
    Result<void> (*read)(const Value& value, Record& record);
};

// "invalid type: {found}, expected {expected}" at the value's end.
inline Error invalid_type(const Value& value, std::string_view expected) {
    return Error{error_at(
        "invalid type: " + value.describe() + ", expected " + std::string(expected), value.end)};
}

// Fields in declaration order, which is also the order of the array form;
// record_name names the record in errors ("Config" gives "struct Config").
template <class Record>
Result<Record> read_record(const Value& root, std::span<const RecordField<Record>> fields,
                           std::string_view record_name) {
    Record record{};
    if (root.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const Member& member : root.members) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (member.key != fields[i].key)
                    continue;
                if (seen[i]) {
                    return Error{error_at("duplicate field `" + member.key + "`", member.key_end)};
                }
                seen[i] = true;
                if (Result<void> read = fields[i].read(member.value, record); !read) {
                    return Error{read.error()};
                }
            }
        }
        return record;
    }
    if (root.is_array()) {
        if (root.items.size() > fields.size()) {
            return Error{error_at("invalid length " + std::to_string(root.items.size()) +
                                      ", expected struct " + std::string(record_name) + " with " +
                                      std::to_string(fields.size()) + " elements",
                                  root.items[fields.size()].end)};
        }
        for (std::size_t i = 0; i < root.items.size(); ++i) {
            if (Result<void> read = fields[i].read(root.items[i], record); !read) {
                return Error{read.error()};
            }
        }
        return record;
    }
    return invalid_type(root, "struct " + std::string(record_name));
}

}  // namespace tolvane::json
