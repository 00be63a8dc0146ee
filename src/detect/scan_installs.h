#pragma once
// The whole installation detection. Never fails; keeps nothing between calls.

#include "core/config.h"
#include "detect/detect_report.h"

namespace tolvane {

DetectReport scan_installs(const Config& config);

}  // namespace tolvane
