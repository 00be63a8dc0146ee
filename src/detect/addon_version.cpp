/*
 * Finds the addon's version by listing its folder, keeping the entries whose names end in ".toc",
 * and trying them in byte order of their UTF-8 paths until one file's text yields a version.
 * collect_toc_files drains the listing it is given, so one listing serves one call.
 */
#include "detect/addon_version.h"

#include <algorithm>

#include "common/file_io.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "detect/path_ops.h"
#include "detect/toc_version.h"

namespace tolvane {

std::vector<std::wstring> collect_toc_files(FolderListing& listing) {
    std::vector<std::wstring> paths;
    while (std::optional<ListingEntry> e = listing.next()) {
        std::wstring path = join_path(listing.folder(), e->name);
        if (is_toc_path(path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::optional<std::string> find_addon_version(const std::wstring& addon_folder) {
    std::optional<FolderListing> listing = FolderListing::open(addon_folder);
    if (!listing)
        return std::nullopt;
    // Every path lies in the same folder, so ordering by the UTF-8 bytes of the
    // whole text orders by file name: "Tolvane-Classic.toc" < "Tolvane.toc".
    struct Keyed {
        std::string key;
        std::wstring path;
    };
    std::vector<Keyed> tocs;
    for (std::wstring& p : collect_toc_files(*listing))
        tocs.push_back({utf16_to_utf8(p), std::move(p)});
    // Every name is gathered and sorted before any file is read, so the answer does not depend on
    // the order in which the system lists the entries.
    std::stable_sort(tocs.begin(), tocs.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (const Keyed& toc : tocs) {
        Result<std::string> text = read_whole_file(toc.path);
        // A file that cannot be read, or is not valid UTF-8, is passed over and the next name is
        // tried; the search does not end there.
        if (!text || !is_valid_utf8(text.value()))
            continue;
        if (std::optional<std::string> version = version_from_toc_text(text.value()))
            return version;
    }
    return std::nullopt;
}

}  // namespace tolvane
