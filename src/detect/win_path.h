#pragma once
// How Windows splits a path into a prefix (drive, UNC share, device), a root and
// named components. Pure code: nothing here touches the file system.

#include <optional>
#include <string_view>

namespace tolvane {

// The last named component: none when the path ends in a drive or a root, is
// empty, or its last component is "." or "..". Trailing separators do not count.
std::optional<std::wstring_view> path_final_name(std::wstring_view path);

// The path without its last component (trailing separators dropped): "C:\a" for
// "C:\a\b", "C:\" for "C:\a", "" for "a". None when nothing is left to remove
// (an empty path, a bare drive, a root).
std::optional<std::wstring_view> path_parent(std::wstring_view path);

}  // namespace tolvane
