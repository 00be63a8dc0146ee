/*
 * Pure text rules over paths, with no file system access. They clean typed folder text, build
 * install keys, test toc names, match skip-drive settings and classify listing entries by their
 * attributes.
 */
#include "detect/path_ops.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "detect/win_path.h"

namespace tolvane {

std::wstring normalize_user_path(std::string_view text) {
    std::string_view s = trim_white_space(text);
    // White space that the quotation marks enclosed is part of the path.
    while (!s.empty() && s.front() == '"')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '"')
        s.remove_suffix(1);
    std::string path(s);
    std::replace(path.begin(), path.end(), '/', '\\');
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return utf8_to_utf16(path);
}

std::string path_key(std::wstring_view path) {
    std::string text = utf16_to_utf8(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    return to_lower_full(text);
}

bool is_toc_path(std::wstring_view path) {
    std::optional<std::wstring_view> name = path_final_name(path);
    if (!name)
        return false;
    std::size_t dot = name->rfind(L'.');
    // A name without a dot, or whose only dot leads it (".toc"), has no extension.
    if (dot == std::wstring_view::npos || dot == 0)
        return false;
    std::wstring_view ext = name->substr(dot + 1);
    // The size test keeps names such as "a.tocx" out before the case-insensitive compare.
    return ext.size() == 3 && ascii_iequals(utf16_to_utf8(ext), "toc");
}

bool names_drive(std::string_view skip_entry, char letter) {
    // Colons and reverse solidi are removed from the end in any mix, so "d:", "E:\" and "f" all
    // reduce to one letter. "d:\x" keeps four characters and "d:/" keeps three, so neither names a
    // drive.
    while (!skip_entry.empty() && (skip_entry.back() == ':' || skip_entry.back() == '\\')) {
        skip_entry.remove_suffix(1);
    }
    return skip_entry.size() == 1 && ascii_lower(skip_entry[0]) == ascii_lower(letter);
}

// The reparse test is needed because a junction also carries the directory attribute.
bool is_plain_dir_entry(std::uint32_t attributes, std::uint32_t reparse_tag) {
    return (attributes & ATTRIBUTE_DIRECTORY) != 0 && !is_name_surrogate(attributes, reparse_tag);
}

}  // namespace tolvane
