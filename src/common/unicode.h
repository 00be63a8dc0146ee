#pragma once
// Unicode properties from tables that the build generates out of Debian's
// unicode-data files. Pure code.

#include <string>
#include <string_view>

namespace tolvane {

bool is_white_space(char32_t cp);      // White_Space
bool is_grapheme_extend(char32_t cp);  // Grapheme_Extend
bool is_printable(char32_t cp);        // not Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs (U+0020 is printable)

// Removes White_Space characters at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case mapping of valid UTF-8 text: length-changing
// mappings included, and a capital sigma at the end of a word becomes the final
// small sigma.
std::string to_lower_full(std::string_view text);

}  // namespace tolvane
