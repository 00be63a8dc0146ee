/*
 * Splits a Windows path into a head (the prefix plus the root separator) and its named components,
 * all as offsets into the path. Final-name and parent queries are answered by slicing the original
 * text, so the results are views into the caller's string. parse recognises verbatim, device, UNC
 * and drive-letter prefixes, and drops empty names and inner "." components.
 */
#include "detect/win_path.h"

#include <algorithm>
#include <vector>

namespace tolvane {
namespace {

constexpr bool is_ascii_letter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

struct Component {
    std::size_t begin;
    std::size_t end;
};

struct ParsedPath {
    std::size_t head_end = 0;  // end of the prefix and the root separator, if any
    bool has_prefix_or_root = false;
    std::vector<Component> components;
};

// Verbatim paths ("\\?\") take only the reverse solidus as separator.
struct Separators {
    bool verbatim = false;
    bool operator()(wchar_t c) const { return c == L'\\' || (!verbatim && c == L'/'); }
};

std::size_t find_separator(std::wstring_view path, std::size_t from, Separators is_sep) {
    while (from < path.size() && !is_sep(path[from]))
        ++from;
    return from;
}

ParsedPath parse(std::wstring_view path) {
    ParsedPath parsed;
    Separators is_sep;
    std::size_t pos = 0;
    // In the verbatim form, "UNC\" takes a server and a share, a drive letter takes two
    // characters, and anything else runs to the next reverse solidus.
    if (path.starts_with(L"\\\\?\\")) {
        is_sep.verbatim = true;
        pos = 4;
        if (path.substr(pos).starts_with(L"UNC\\")) {
            pos = find_separator(path, pos + 4, is_sep);                         // server
            // The min keeps the search start inside the path when no separator followed the
            // server.
            pos = find_separator(path, std::min(path.size(), pos + 1), is_sep);  // share
        } else if (path.size() >= pos + 2 && is_ascii_letter(path[pos]) && path[pos + 1] == L':') {
            pos += 2;
        } else {
            pos = find_separator(path, pos, is_sep);
        }
        parsed.has_prefix_or_root = true;
    } else if (path.size() >= 4 && is_sep(path[0]) && is_sep(path[1]) && path[2] == L'.' &&
               is_sep(path[3])) {
        pos = find_separator(path, 4, is_sep);  // device name
        parsed.has_prefix_or_root = true;
    } else if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
        pos = find_separator(path, 2, is_sep);                               // server
        pos = find_separator(path, std::min(path.size(), pos + 1), is_sep);  // share
        parsed.has_prefix_or_root = true;
    } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == L':') {
        pos = 2;
        parsed.has_prefix_or_root = true;
    }
    // For example, "C:\Games\WoW" gets head_end 3 and the components Games and WoW. "C:Games" has
    // a prefix but no root separator, so its head_end is 2.
    if (pos < path.size() && is_sep(path[pos])) {
        ++pos;  // the root separator
        parsed.has_prefix_or_root = true;
    }
    parsed.head_end = pos;

    while (pos < path.size()) {
        std::size_t end = find_separator(path, pos, is_sep);
        std::wstring_view name = path.substr(pos, end - pos);
        // "." means nothing inside a path; only a leading one of a relative path stays.
        bool keep = !name.empty() &&
                    (name != L"." || (!parsed.has_prefix_or_root && parsed.components.empty()));
        if (keep)
            parsed.components.push_back({pos, end});
        // After the last separator, pos jumps to the end and the loop stops. Doubled separators
        // yield empty names, which are skipped.
        pos = end < path.size() ? end + 1 : end;
    }
    return parsed;
}

}  // namespace

std::optional<std::wstring_view> path_final_name(std::wstring_view path) {
    ParsedPath parsed = parse(path);
    if (parsed.components.empty())
        return std::nullopt;
    Component last = parsed.components.back();
    std::wstring_view name = path.substr(last.begin, last.end - last.begin);
    // parse keeps ".." as a component and it is rejected only here, so "a\.." has no final name.
    if (name == L"." || name == L"..")
        return std::nullopt;
    return name;
}

std::optional<std::wstring_view> path_parent(std::wstring_view path) {
    ParsedPath parsed = parse(path);
    std::size_t count = parsed.components.size();
    if (count == 0)
        return std::nullopt;
    // The parent of a single component is the head: "C:\Games" gives "C:\", and the relative
    // "Games" gives an empty view.
    if (count == 1)
        return path.substr(0, parsed.head_end);
    // Otherwise the parent ends where the second-to-last kept component ends, so "C:\a\\b" gives
    // "C:\a".
    return path.substr(0, parsed.components[count - 2].end);
}

}  // namespace tolvane
