#pragma once
// The addon's version, read from the toc files in its folder.

#include <optional>
#include <string>
#include <vector>

#include "detect/folder_listing.h"

namespace tolvane {

// The paths of the listing's entries whose names end in ".toc" (any ASCII case),
// in listing order; entries of any type are kept.
std::vector<std::wstring> collect_toc_files(FolderListing& listing);

// The version of the first toc file, in byte order of the names, that declares
// one; unreadable and non-UTF-8 files are passed over. None when no file does.
std::optional<std::string> find_addon_version(const std::wstring& addon_folder);

}  // namespace tolvane
