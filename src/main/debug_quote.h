#pragma once
// Texts written into log lines the way a debug print shows them: quoted, with
// anything invisible or ambiguous spelled out, so that a path the user typed
// reads unambiguously in the log. Pure code.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The text between double quotes: a backslash and a double quote get a
// backslash before them; tab, carriage return, line feed and NUL become \t, \r,
// \n and \0; other control characters, characters that are not printable and
// combining marks (Grapheme_Extend) become \u{hex}; everything else, the single
// quote included, stays. The text must be valid UTF-8.
std::string debug_quote(std::string_view text);

// "None", or "Some(" + debug_quote(text) + ")".
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace tolvane
