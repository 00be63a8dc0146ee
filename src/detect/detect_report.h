#pragma once
// The records one detection run answers with. Texts are UTF-8; paths are display
// text (unpaired UTF-16 surrogates shown as U+FFFD).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

struct SavedVariablesFile {
    std::string account;
    std::optional<std::string> character;  // "Anna - North"; none for the account-level file
    std::string path;
    std::uint64_t size = 0;
    std::string modified;  // "%Y-%m-%d %H:%M:%S %z", local time

    bool operator==(const SavedVariablesFile&) const = default;
};

struct GameFlavor {
    std::string folder;  // "_retail_"
    std::string label;   // "Retail"
    std::string path;
    bool addon_installed = false;
    std::optional<std::string> addon_version;
    std::vector<std::string> accounts;
    std::vector<SavedVariablesFile> saved_variables;
    std::vector<SavedVariablesFile> character_saved_variables;

    bool operator==(const GameFlavor&) const = default;
};

struct GameInstall {
    std::string root;
    std::vector<std::string> sources;
    std::vector<GameFlavor> flavors;

    bool operator==(const GameInstall&) const = default;
};

struct DetectReport {
    std::vector<GameInstall> installs;
    std::optional<std::string> override_path;  // as stored in the Config, not normalised
    std::vector<std::string> notes;

    bool operator==(const DetectReport&) const = default;
};

}  // namespace tolvane
