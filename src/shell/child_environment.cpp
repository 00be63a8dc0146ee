#include "shell/child_environment.h"

#include <algorithm>

namespace shell {
namespace {

wchar_t folded(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Names compare as the system sorts them: without regard to ASCII case, then
// by code unit.
int compare_names(std::wstring_view a, std::wstring_view b) {
    const auto [at_a, at_b] =
        std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return folded(x) == folded(y); });
    if (at_a == a.end())
        return at_b == b.end() ? 0 : -1;
    if (at_b == b.end())
        return 1;
    return folded(*at_a) < folded(*at_b) ? -1 : 1;
}

// An entry's name runs to its first '=' after the first character: the
// system's hidden entries ("=C:=C:\\work") have one in front.
std::wstring_view name_of(std::wstring_view entry) {
    return entry.substr(0, entry.find(L'=', 1));
}

}  // namespace

std::wstring environment_block_with(std::wstring_view block, std::wstring_view name,
                                    std::wstring_view value) {
    std::wstring made;
    bool placed = false;
    const auto place = [&] {
        made.append(name).append(1, L'=').append(value).append(1, L'\0');
        placed = true;
    };
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = std::min(block.find(L'\0', at), block.size());
        const std::wstring_view entry = block.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            break;  // the block's closing NUL
        const int order = compare_names(name_of(entry), name);
        if (order == 0)
            continue;
        if (order > 0 && !placed)
            place();
        made.append(entry).append(1, L'\0');
    }
    if (!placed)
        place();
    made.append(1, L'\0');
    return made;
}

}  // namespace shell
