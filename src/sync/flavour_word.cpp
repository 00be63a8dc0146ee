#include "sync/flavour_word.h"

#include "common/path_join.h"
#include "common/utf.h"

namespace tolvane {
namespace {

// Valid Unicode: no unpaired surrogate, so the text survives a round trip.
bool is_valid_unicode(std::wstring_view text, const std::string& as_utf8) {
    return utf8_to_utf16(as_utf8) == text;
}

// Index just past the path's prefix: "C:", or the server and share of "\\server\share"
// and of the "\\?\UNC\server\share" form, or the first name of other "\\?\" and
// "\\.\" forms. Such a prefix is one component, and it never begins with "_".
std::size_t prefix_end(std::wstring_view path) {
    auto skip_names = [&](std::size_t at, int names) {
        for (int k = 0; k < names; ++k) {
            while (at < path.size() && is_path_separator(path[at]))
                ++at;
            while (at < path.size() && !is_path_separator(path[at]))
                ++at;
        }
        return at;
    };
    if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') &&
            is_path_separator(path[3])) {
            const std::wstring_view rest = path.substr(4);
            if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
                (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
                is_path_separator(rest[3])) {
                return skip_names(8, 2);
            }
            return skip_names(4, 1);
        }
        return skip_names(2, 2);
    }
    if (path.size() >= 2 && path[1] == L':')
        return 2;
    return 0;
}

}  // namespace

std::string flavour_word(std::wstring_view path) {
    std::size_t i = prefix_end(path);
    while (i < path.size()) {
        while (i < path.size() && is_path_separator(path[i]))
            ++i;
        const std::size_t start = i;
        while (i < path.size() && !is_path_separator(path[i]))
            ++i;
        const std::wstring_view component = path.substr(start, i - start);
        if (component.size() < 2 || component.front() != L'_' || component.back() != L'_')
            continue;
        std::string text = utf16_to_utf8(component);
        if (text.size() >= 3 && is_valid_unicode(component, text))
            return text;
    }
    return "WoW";
}

}  // namespace tolvane
