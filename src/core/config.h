#pragma once
// The user's settings and their file config.json in the data folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvane {

struct Config {
    std::optional<std::string> override_path;  // "overridePath"
    std::vector<std::string> skip_drives;      // "skipDrives"
    bool start_with_windows = false;           // "startWithWindows": stored only
    bool override_only = false;                // in memory only: set by --root

    bool operator==(const Config&) const = default;
};

std::wstring config_path();

// Never fails: a missing or non-UTF-8 file gives the defaults silently, a JSON
// error gives them with the WARN line "config: unreadable, using defaults: {}".
Config load_config();

// Creates the data folder and replaces config.json atomically.
Result<void> save_config(const Config& config);

// Reads the accepted forms (object or array) strictly; override_only is false.
Result<Config> config_from_json(std::string_view text);

// The exact written form (pretty, no line feed after the closing brace).
std::string config_to_pretty_json(const Config& config);

}  // namespace tolvane
