// The JSON forms of State: the written file, the compact page payload, and the
// strict reader of upload-state.json.

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "json/record_reader.h"
#include "sync/upload_state.h"

namespace tolvane {
namespace {

using json::invalid_type;
using json::Value;

// Accepts only a JSON object, and clears the map first so that a loaded file replaces the entries
// instead of adding to them. The first member whose value isn't a u64 returns the error, and the
// members before it are already in the map by then.
Result<void> read_sent(const Value& value, State& state) {
    if (!value.is_object())
        return invalid_type(value, "a map");
    state.sent.clear();
    for (const json::Member& entry : value.members) {
        const std::optional<std::uint64_t> hash = entry.value.as_u64();
        if (!hash)
            return invalid_type(entry.value, "u64");
        state.sent.insert_or_assign(entry.key, *hash);  // a repeated path: the later wins
    }
    return {};
}

// A JSON null empties the field and a string sets it. Any other type is an error, so a number or a
// boolean under "lastAt" or "lastResult" fails the whole read.
Result<void> read_optional_text(const Value& value, std::optional<std::string>& field) {
    if (value.is_null()) {
        field.reset();
        return {};
    }
    if (!value.is_string())
        return invalid_type(value, "a string");
    field = value.text;
    return {};
}

Result<void> read_last_at(const Value& value, State& state) {
    return read_optional_text(value, state.last_at);
}

Result<void> read_last_result(const Value& value, State& state) {
    return read_optional_text(value, state.last_result);
}

// Only a true JSON boolean is accepted: 0, 1 or "true" give an error.
Result<void> read_last_ok(const Value& value, State& state) {
    if (!value.is_bool())
        return invalid_type(value, "a boolean");
    state.last_ok = value.boolean;
    return {};
}

// In declaration order, which is also the order of the array form.
constexpr json::RecordField<State> FIELDS[] = {
    {"sent", read_sent},
    {"lastAt", read_last_at},
    {"lastResult", read_last_result},
    {"lastOk", read_last_ok},
};

// Keys are written in the same order as FIELDS. The "sent" members follow the unordered_map's
// iteration order, so two equal States may produce text with the paths in a different order.
void write_state(json::Writer& writer, const State& state) {
    writer.begin_object();
    writer.key("sent");
    writer.begin_object();
    for (const auto& [path, hash] : state.sent) {
        writer.key(path);
        writer.u64(hash);
    }
    writer.end_object();
    writer.key("lastAt");
    writer.optional_string(state.last_at);
    writer.key("lastResult");
    writer.optional_string(state.last_result);
    writer.key("lastOk");
    writer.boolean(state.last_ok);
    writer.end_object();
}

}  // namespace

// A parse failure passes on the parser's message unchanged. A parsed value is then read field by
// field through FIELDS into a State.
Result<State> upload_state_from_json(std::string_view text) {
    Result<Value> parsed = json::parse(text);
    if (!parsed)
        return Error{parsed.error()};
    return json::read_record<State>(parsed.value(), FIELDS, "State");
}

// Pretty output is the form the store writes to upload-state.json.
std::string upload_state_to_pretty_json(const State& state) {
    json::Writer writer(json::Writer::Style::Pretty);
    write_state(writer, state);
    return writer.take();
}

// Compact output is the form the sink's send_to_page takes. It comes from the same write_state, so
// it holds the same four keys as the file.
std::string upload_state_to_json(const State& state) {
    json::Writer writer(json::Writer::Style::Compact);
    write_state(writer, state);
    return writer.take();
}

}  // namespace tolvane
