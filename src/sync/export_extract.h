#pragma once
// Taking the addon's export out of the bytes of a Tolvane.lua file. Pure code.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The key whose value is the export: the first occurrence is the only one tried.
inline constexpr std::string_view EXPORT_KEY = "[\"lastExport\"]";

// The decoded double-quoted Lua string that follows the first ["lastExport"] with
// "=" between them (only blanks and tabs around it). The file is read as UTF-8
// with each invalid sequence replaced by U+FFFD. None when the key is missing,
// the value is malformed, or the decoded string is empty or not valid UTF-8.
std::optional<std::string> extract_export(std::string_view file_bytes);

// Offset of the first EXPORT_KEY in the bytes, or npos.
std::size_t find_export_key(std::string_view bytes);

}  // namespace tolvane
