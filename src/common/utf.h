#pragma once
// Conversions between the system's UTF-16 and our UTF-8 text. Pure code.

#include <string>
#include <string_view>

namespace tolvane {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD. This is the
// "display text" of a Windows path or name.
std::string utf16_to_utf8(std::wstring_view text);

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring utf8_to_utf16(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes one code point of valid UTF-8 starting at pos and advances pos.
char32_t next_code_point(std::string_view text, size_t& pos);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tolvane
