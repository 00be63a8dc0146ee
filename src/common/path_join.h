#pragma once
// Joining a path with a relative name by the Windows rules. Pure code.

#include <string>
#include <string_view>

namespace tolvane {

constexpr bool is_path_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// One reverse solidus goes between them unless the path is empty, already ends
// with a separator, or is a bare drive such as "D:" (which gives "D:name", a path
// relative to the current folder of drive D).
std::wstring join_path(std::wstring_view base, std::wstring_view name);

}  // namespace tolvane
