#pragma once
// The real sub-folders of a folder, in the order the detection shows them.

#include <string>
#include <vector>

namespace tolvane {

struct SubdirEntry {
    std::string name;   // the entry's own name, as display text
    std::wstring path;  // the listed folder joined with that name
};

// Sub-folders only, junctions and symbolic links left out, sorted stably by the
// full Unicode lower case of their names. Empty when the folder cannot be listed.
std::vector<SubdirEntry> list_subdirs(const std::wstring& folder);

}  // namespace tolvane
