/*
 * Reads a variable through get_env and returns it as UTF-8 only after is_valid_utf16 has found
 * every surrogate paired, in a single pass.
 */
#include "pair/env_text.h"

#include "common/env.h"
#include "common/utf.h"

namespace tolvane {

bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char16_t>(text[i]);
        // A high surrogate needs a low one right after it, and the pair is stepped over as one:
        // D83D DE00 passes, while D83D alone or D83D 0041 fails.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size())
                return false;
            const auto low = static_cast<char16_t>(text[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> env_unicode_text(const wchar_t* name) {
    const auto value = get_env(name);
    if (!value || !is_valid_utf16(*value))
        return std::nullopt;
    return utf16_to_utf8(*value);
}

}  // namespace tolvane
