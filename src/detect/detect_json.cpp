/*
 * Turns the detection records into JSON through a json::Writer. There is one write overload per
 * record type, each emitting an object with fixed keys in a fixed order. write_array handles every
 * vector field by calling the matching overload for each item. serialize builds a Writer of the
 * requested style, writes one record and appends the writer's text to the caller's buffer, so the
 * public functions differ only in record and style.
 */
#include "detect/detect_json.h"

#include "json/json_writer.h"

namespace tolvane {
namespace {

using json::Writer;

// Lets write_array handle vectors of plain texts (accounts, sources, notes) through the same call
// as vectors of records.
void write(Writer& w, const std::string& text) {
    w.string(text);
}
// Declared before write_array because the template's unqualified call to write finds only the
// overloads visible where the template is defined; argument-dependent lookup would not reach this
// unnamed namespace.
void write(Writer& w, const SavedVariablesFile& file);
void write(Writer& w, const GameFlavor& flavor);
void write(Writer& w, const GameInstall& install);

template <class Item>
void write_array(Writer& w, std::string_view key, const std::vector<Item>& items) {
    w.key(key);
    w.begin_array();
    for (const Item& item : items)
        write(w, item);
    w.end_array();
}

void write(Writer& w, const SavedVariablesFile& file) {
    w.begin_object();
    w.key("account");
    w.string(file.account);
    w.key("character");
    // The key is written either way; optional_string supplies the value for the account-level
    // file, which has no character.
    w.optional_string(file.character);
    w.key("path");
    w.string(file.path);
    w.key("size");
    w.u64(file.size);
    w.key("modified");
    w.string(file.modified);
    w.end_object();
}

void write(Writer& w, const GameFlavor& flavor) {
    w.begin_object();
    w.key("folder");
    w.string(flavor.folder);
    w.key("label");
    w.string(flavor.label);
    w.key("path");
    w.string(flavor.path);
    w.key("addonInstalled");
    w.boolean(flavor.addon_installed);
    w.key("addonVersion");
    w.optional_string(flavor.addon_version);
    write_array(w, "accounts", flavor.accounts);
    write_array(w, "savedVariables", flavor.saved_variables);
    write_array(w, "characterSavedVariables", flavor.character_saved_variables);
    w.end_object();
}

void write(Writer& w, const GameInstall& install) {
    w.begin_object();
    w.key("root");
    w.string(install.root);
    write_array(w, "sources", install.sources);
    write_array(w, "flavors", install.flavors);
    w.end_object();
}

void write(Writer& w, const DetectReport& report) {
    w.begin_object();
    write_array(w, "installs", report.installs);
    w.key("overridePath");
    w.optional_string(report.override_path);
    write_array(w, "notes", report.notes);
    w.end_object();
}

// Each call uses a fresh Writer, so the appended text holds only this record, and whatever the
// buffer already held is kept in front of it.
template <class Record>
void serialize(const Record& record, Writer::Style style, std::string& out) {
    Writer w(style);
    write(w, record);
    out += w.text();
}

}  // namespace

// Starts from an empty buffer, so the returned text is the report alone.
std::string detect_report_to_json(const DetectReport& report) {
    std::string out;
    serialize(report, Writer::Style::Compact, out);
    return out;
}

void detect_report_serialize_pretty(const DetectReport& report, std::string& out) {
    serialize(report, Writer::Style::Pretty, out);
}

void game_install_serialize_compact(const GameInstall& install, std::string& out) {
    serialize(install, Writer::Style::Compact, out);
}
void game_install_serialize_pretty(const GameInstall& install, std::string& out) {
    serialize(install, Writer::Style::Pretty, out);
}
void game_flavor_serialize_compact(const GameFlavor& flavor, std::string& out) {
    serialize(flavor, Writer::Style::Compact, out);
}
void game_flavor_serialize_pretty(const GameFlavor& flavor, std::string& out) {
    serialize(flavor, Writer::Style::Pretty, out);
}
void saved_variables_file_serialize_compact(const SavedVariablesFile& file, std::string& out) {
    serialize(file, Writer::Style::Compact, out);
}
void saved_variables_file_serialize_pretty(const SavedVariablesFile& file, std::string& out) {
    serialize(file, Writer::Style::Pretty, out);
}

}  // namespace tolvane
