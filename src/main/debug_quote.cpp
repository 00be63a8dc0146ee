#include "main/debug_quote.h"

#include <cstdio>

#include "common/unicode.h"
#include "common/utf.h"

namespace tolvane {

namespace {

void append_code_point_escape(std::string& out, char32_t cp) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(cp));
    out += "\\u{";
    out += digits;
    out += '}';
}

}  // namespace

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = next_code_point(text, pos);
        switch (cp) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                // Code points that is_grapheme_extend reports, or that is_printable refuses, are
                // written as escapes instead of UTF-8.
                if (is_grapheme_extend(cp) || !is_printable(cp)) {
                    append_code_point_escape(out, cp);
                } else {
                    append_utf8(out, cp);
                }
        }
    }
    out += '"';
    return out;
}

// An absent value prints as None; a present one prints as Some(...) around its quoted text.
std::string debug_optional(const std::optional<std::string>& text) {
    if (!text)
        return "None";
    return "Some(" + debug_quote(*text) + ")";
}

}  // namespace tolvane
