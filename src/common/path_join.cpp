/*
 * Appends a name to a base path, inserting a reverse solidus only when the base is non-empty,
 * lacks a trailing separator, and is not a bare drive.
 */
#include "common/path_join.h"

namespace tolvane {

namespace {

bool is_bare_drive(std::wstring_view path) {
    return path.size() == 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

std::wstring join_path(std::wstring_view base, std::wstring_view name) {
    std::wstring out(base);
    if (!base.empty() && !is_path_separator(base.back()) && !is_bare_drive(base)) {
        out.push_back(L'\\');
    }
    out.append(name);
    return out;
}

}  // namespace tolvane
