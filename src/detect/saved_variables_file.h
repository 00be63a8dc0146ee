#pragma once
// One probe of a SavedVariables file: its record when a regular file is there.

#include <optional>
#include <string>

#include "detect/detect_report.h"

namespace tolvane {

// Size and last-write time are those of the file a link leads to; the path is
// the one given. None for a missing file, a folder, a broken link or no access.
std::optional<SavedVariablesFile> saved_variables_file(const std::string& account,
                                                       const std::optional<std::string>& character,
                                                       const std::wstring& path);

}  // namespace tolvane
