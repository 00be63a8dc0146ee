#pragma once
// The whole installation detection. Never fails; keeps nothing between calls.

#include "detect/detect_report.h"
#include "main/config.h"

namespace tolvane {

DetectReport scan_installs(const Config& config);

}  // namespace tolvane
