/*
 * Reads and writes the settings file. Parsing goes through the JSON parser and then read_record,
 * with a table holding one field reader per stored key. Writing emits the same three keys in the
 * same order with the pretty writer. Loading falls back to the defaults on any failure and logs
 * only JSON errors. Saving creates the data folder first and then replaces the file atomically.
 */
#include "core/config.h"

#include "common/file_io.h"
#include "common/utf.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "json/record_reader.h"

namespace tolvane {

namespace {

using json::invalid_type;
using json::Value;

Result<void> read_override_path(const Value& value, Config& config) {
    // A JSON null is accepted and clears the override path.
    if (value.is_null()) {
        config.override_path.reset();
        return {};
    }
    if (!value.is_string())
        return invalid_type(value, "a string");
    config.override_path = value.text;
    return {};
}

Result<void> read_skip_drives(const Value& value, Config& config) {
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    // The list is cleared before reading, so the file's list replaces the current one rather than
    // adding to it. A bad item returns an error, with the items before it already stored.
    config.skip_drives.clear();
    for (const Value& item : value.items) {
        if (!item.is_string())
            return invalid_type(item, "a string");
        config.skip_drives.push_back(item.text);
    }
    return {};
}

Result<void> read_start_with_windows(const Value& value, Config& config) {
    if (!value.is_bool())
        return invalid_type(value, "a boolean");
    config.start_with_windows = value.boolean;
    return {};
}

// In declaration order, which is also the order of the array form.
constexpr json::RecordField<Config> FIELDS[] = {
    {"overridePath", read_override_path},
    {"skipDrives", read_skip_drives},
    {"startWithWindows", read_start_with_windows},
};

}  // namespace

std::wstring config_path() {
    return data_file_path(CONFIG_FILE_NAME);
}

Result<Config> config_from_json(std::string_view text) {
    Result<Value> parsed = json::parse(text);
    // The parse error text is passed on unchanged.
    if (!parsed)
        return Error{parsed.error()};
    return json::read_record<Config>(parsed.value(), FIELDS, "Config");
}

std::string config_to_pretty_json(const Config& config) {
    json::Writer writer(json::Writer::Style::Pretty);
    writer.begin_object();
    writer.key("overridePath");
    writer.optional_string(config.override_path);
    writer.key("skipDrives");
    writer.begin_array();
    for (const std::string& drive : config.skip_drives)
        writer.string(drive);
    writer.end_array();
    writer.key("startWithWindows");
    writer.boolean(config.start_with_windows);
    writer.end_object();
    return writer.take();
}

Config load_config() {
    Result<std::string> bytes = read_whole_file(config_path());
    if (!bytes || !is_valid_utf8(bytes.value()))
        return Config{};
    Result<Config> config = config_from_json(bytes.value());
    if (!config) {
        log_warn("config: unreadable, using defaults: " + config.error());
        return Config{};
    }
    // Moving out of the result avoids copying its strings.
    return std::move(config).value();
}

Result<void> save_config(const Config& config) {
    if (Result<void> made = create_dir_all(app_data_dir()); !made)
        return made;
    // Replaced atomically: a crash or a full disk mid-write keeps the old settings.
    return write_file_atomic(config_path(), config_to_pretty_json(config));
}

}  // namespace tolvane
