#pragma once
// The addon version declared in the text of one toc file. Pure code.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The rest of the first line that, trimmed of white space, starts with
// "## Version:" (case-sensitive), itself trimmed; may be empty. None when no
// line declares a version. The text must be valid UTF-8.
std::optional<std::string> version_from_toc_text(std::string_view text);

}  // namespace tolvane
