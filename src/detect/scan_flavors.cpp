/*
 * Walks one game root. For each FLAVORS entry whose folder holds WTF or Interface, it records the
 * flavour, whether Interface\AddOns\Tolvane exists with its version, and the accounts that
 * scan_accounts finds. scan_accounts descends WTF\Account, then realms, then characters, and
 * probes for SavedVariables\Tolvane.lua at the account level and in each character folder.
 */
#include "detect/scan_flavors.h"

#include "common/ascii.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "detect/addon_version.h"
#include "detect/file_system.h"
#include "detect/flavors.h"
#include "detect/list_subdirs.h"
#include "detect/saved_variables_file.h"

namespace tolvane {
namespace {

// A folder of this name beside the accounts, or beside the realms of an account,
// holds SavedVariables and is neither an account nor a realm.
bool is_saved_variables_folder(const std::string& name) {
    return ascii_iequals(name, "SavedVariables");
}

std::wstring tolvane_lua_in(const std::wstring& folder) {
    return join_path(join_path(folder, L"SavedVariables"), L"Tolvane.lua");
}

}  // namespace

AccountScan scan_accounts(const std::wstring& flavor_folder) {
    AccountScan scan;
    std::wstring account_root = join_path(join_path(flavor_folder, L"WTF"), L"Account");
    // Each subfolder other than SavedVariables is listed as an account, even when it holds no
    // Tolvane.lua.
    for (const SubdirEntry& account : list_subdirs(account_root)) {
        if (is_saved_variables_folder(account.name))
            continue;
        scan.accounts.push_back(account.name);
        if (auto file =
                saved_variables_file(account.name, std::nullopt, tolvane_lua_in(account.path))) {
            scan.saved_variables.push_back(std::move(*file));
        }
        // Realm folders are not probed for a Tolvane.lua of their own; only their character
        // folders are.
        for (const SubdirEntry& realm : list_subdirs(account.path)) {
            if (is_saved_variables_folder(realm.name))
                continue;
            for (const SubdirEntry& character : list_subdirs(realm.path)) {
                // The label joins both names; for example, character Kael in realm Argus gives
                // "Kael - Argus".
                std::string who = character.name + " - " + realm.name;
                if (auto file =
                        saved_variables_file(account.name, who, tolvane_lua_in(character.path))) {
                    scan.character_saved_variables.push_back(std::move(*file));
                }
            }
        }
    }
    return scan;
}

std::vector<GameFlavor> scan_flavors(const std::wstring& root) {
    std::vector<GameFlavor> flavors;
    for (const Flavor& row : FLAVORS) {
        std::wstring d = join_path(root, row.folder_w);
        // Either folder is enough, and a flavour folder holding neither is left out of the result.
        if (!is_folder(join_path(d, L"WTF")) && !is_folder(join_path(d, L"Interface")))
            continue;
        GameFlavor flavor;
        flavor.folder = row.folder;
        flavor.label = row.label;
        flavor.path = utf16_to_utf8(d);
        std::wstring addon =
            join_path(join_path(join_path(d, L"Interface"), L"AddOns"), L"Tolvane");
        flavor.addon_installed = is_folder(addon);
        // addon_version keeps its default value when the addon folder is missing.
        if (flavor.addon_installed)
            flavor.addon_version = find_addon_version(addon);
        AccountScan accounts = scan_accounts(d);
        flavor.accounts = std::move(accounts.accounts);
        flavor.saved_variables = std::move(accounts.saved_variables);
        flavor.character_saved_variables = std::move(accounts.character_saved_variables);
        flavors.push_back(std::move(flavor));
    }
    return flavors;
}

}  // namespace tolvane
