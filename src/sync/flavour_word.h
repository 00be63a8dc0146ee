#pragma once
// The short name of a game flavour that log lines and status texts use. Pure code.

#include <string>
#include <string_view>

namespace tolvane {

// The first component of the path, counted from its start, that is valid Unicode,
// at least 3 bytes long and begins and ends with "_" (such as "_retail_"); "WoW"
// when none qualifies. A drive or network-share prefix is never a candidate.
std::string flavour_word(std::wstring_view path);

}  // namespace tolvane
