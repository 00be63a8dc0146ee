/*
 * Lists a folder's entries, keeps only plain directories and returns them sorted by a lower-case
 * key that is computed once per entry rather than in each comparison. The display name is the
 * UTF-8 form of the entry's name, while the path joins the folder with the wide name, so the path
 * keeps the exact name the system gave.
 */
#include "detect/list_subdirs.h"

#include <algorithm>

#include "common/path_join.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "detect/folder_listing.h"
#include "detect/path_ops.h"

namespace tolvane {

std::vector<SubdirEntry> list_subdirs(const std::wstring& folder) {
    std::optional<FolderListing> listing = FolderListing::open(folder);
    if (!listing)
        return {};
    struct Keyed {
        std::string key;
        SubdirEntry entry;
    };
    std::vector<Keyed> keyed;
    while (std::optional<ListingEntry> e = listing->next()) {
        if (!is_plain_dir_entry(e->attributes, e->reparse_tag))
            continue;
        std::string name = utf16_to_utf8(e->name);
        std::string key = to_lower_full(name);
        keyed.push_back({std::move(key), {std::move(name), join_path(folder, e->name)}});
    }
    // UTF-8 byte order is code point order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<SubdirEntry> result;
    result.reserve(keyed.size());
    for (Keyed& k : keyed)
        result.push_back(std::move(k.entry));
    return result;
}

}  // namespace tolvane
