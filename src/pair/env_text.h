#pragma once
// Windows variables as UTF-8 text. Windows keeps them as UTF-16, which may hold
// unpaired surrogates: such a value is not valid Unicode and counts as absent.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Whether the UTF-16 text has no unpaired surrogate. Pure.
bool is_valid_utf16(std::wstring_view text);

// The variable's value as UTF-8; none when it is unset or not valid Unicode.
// An empty value stays an empty text.
std::optional<std::string> env_unicode_text(const wchar_t* name);

}  // namespace tolvane
