/*
 * Doubles each ampersand so a menu shows the text literally; for example, "A&B" becomes "A&&B".
 */
#include "shell/menu_text.h"

namespace shell {

std::wstring menu_label(std::wstring_view text) {
    std::wstring label;
    label.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'&')
            label += L'&';
        label += c;
    }
    return label;
}

}  // namespace shell
