#pragma once

#include "detect/detect_report.h"
#include "main/app_state.h"

namespace tolvane {

// Under the AppState lock: drops the old watcher, starts one on the report's
// folders and keeps it, then asks for an upload pass over the report's
// account-level SavedVariables files (upload_in_background, which only hands
// the list over). Event-loop thread only.
void restart_watcher(AppState& state, const DetectReport& report);

}  // namespace tolvane
