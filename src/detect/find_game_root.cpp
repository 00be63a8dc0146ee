#include "detect/find_game_root.h"

#include "common/ascii.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "detect/file_system.h"
#include "detect/flavors.h"
#include "detect/win_path.h"

namespace tolvane {
namespace {

// How many paths the name test looks at: p and its five nearest ancestors, which
// reaches from an account's SavedVariables folder up to its flavour folder.
constexpr int NAME_TEST_DEPTH = 6;

bool is_flavor_name(std::wstring_view name) {
    std::string text = utf16_to_utf8(name);
    for (const Flavor& flavor : FLAVORS) {
        if (ascii_iequals(text, flavor.folder))
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::wstring> find_game_root(const std::wstring& p) {
    if (!is_folder(p))
        return std::nullopt;
    std::wstring_view q = p;
    for (int i = 0; i < NAME_TEST_DEPTH; ++i) {
        std::optional<std::wstring_view> name = path_final_name(q);
        std::optional<std::wstring_view> parent = path_parent(q);
        if (name && is_flavor_name(*name)) {
            if (!parent)
                return std::nullopt;
            return std::wstring(*parent);
        }
        if (!parent)
            break;
        q = *parent;
    }
    for (const Flavor& flavor : FLAVORS) {
        if (is_folder(join_path(p, flavor.folder_w)))
            return p;
    }
    return std::nullopt;
}

}  // namespace tolvane
