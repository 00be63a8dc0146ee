#pragma once
// Extracting the addon's export from Tolvane.lua and uploading it once per change.

#include <string>
#include <vector>

#include "detect/detect_report.h"

namespace tolvane {

// Uploads the file's export when it changed. Never reports a failure: every
// outcome is logged and recorded. Holds UPLOAD_LOCK for the whole call.
void upload_if_new(const std::wstring& path);

// The account-level SavedVariables files of the installs, in report order.
std::vector<std::wstring> saved_variables_paths(const std::vector<GameInstall>& installs);

// upload_if_new on each path in order, on the calling thread.
void upload_files(const std::vector<std::wstring>& paths);

}  // namespace tolvane
