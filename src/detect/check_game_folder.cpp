/*
 * Checks a typed folder in two steps. find_game_root first locates a game root from the normalised
 * text. Then FLAVORS is walked in order, and the first flavour folder holding Interface or WTF
 * ends the check with success. Each of the two failures gives its own message naming the path.
 */
#include "detect/check_game_folder.h"

#include "common/path_join.h"
#include "common/utf.h"
#include "detect/file_system.h"
#include "detect/find_game_root.h"
#include "detect/flavors.h"
#include "detect/path_ops.h"

namespace tolvane {

Result<void> check_game_folder(std::string_view typed) {
    std::wstring p = normalize_user_path(typed);
    std::optional<std::wstring> root = find_game_root(p);
    if (!root) {
        return Error{
            "No WoW game folders (_retail_, _classic_, _classic_era_, _anniversary_, _forever_) "
            "found at " +
            utf16_to_utf8(p)};
    }
    for (const Flavor& flavor : FLAVORS) {
        std::wstring d = join_path(*root, flavor.folder_w);
        // Either sub-folder is enough. A flavour folder that exists but has neither is passed
        // over.
        if (is_folder(join_path(d, L"Interface")) || is_folder(join_path(d, L"WTF")))
            return {};
    }
    return Error{"Found game folders at " + utf16_to_utf8(*root) +
                 " but none has Interface or WTF yet. Start the game once, then try again."};
}

}  // namespace tolvane
