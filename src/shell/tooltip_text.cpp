#include "shell/tooltip_text.h"

namespace shell {

std::wstring shorten_tooltip(std::wstring_view text, std::size_t max_units) {
    if (text.size() <= max_units)
        return std::wstring(text);
    std::size_t cut = max_units;
    // Cutting right after a high surrogate would leave half a character.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
        --cut;
    return std::wstring(text.substr(0, cut));
}

}  // namespace shell
