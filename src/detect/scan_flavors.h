#pragma once
// What one game root holds: its flavour folders, the addon and its version, and
// the accounts with their SavedVariables files.

#include <string>
#include <vector>

#include "detect/detect_report.h"

namespace tolvane {

// The root's flavour folders that hold WTF or Interface, in the fixed flavour order.
std::vector<GameFlavor> scan_flavors(const std::wstring& root);

struct AccountScan {
    std::vector<std::string> accounts;
    std::vector<SavedVariablesFile> saved_variables;            // account-level
    std::vector<SavedVariablesFile> character_saved_variables;  // by account, realm, character
};

// The accounts below the flavour folder's WTF\Account and their Tolvane.lua files.
AccountScan scan_accounts(const std::wstring& flavor_folder);

}  // namespace tolvane
