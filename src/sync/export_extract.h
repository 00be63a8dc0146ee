#pragma once
// Taking the addon's export out of the bytes of a Tolvane.lua file. Pure code.

#include <optional>
#include <span>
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

// The same, decoded inside the file's own bytes (which it changes) with no copy of
// the export; the result views those bytes. When invalid UTF-8 in the string must
// be repaired (which can lengthen it), the export is decoded into spill instead
// and the result views spill.
std::optional<std::string_view> extract_export_in_place(std::span<char> file_bytes,
                                                        std::string& spill);

// Offset of the first EXPORT_KEY in the bytes, or npos.
std::size_t find_export_key(std::string_view bytes);

}  // namespace tolvane
