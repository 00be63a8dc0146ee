#pragma once
// The "detect:" lines that close every scan in the log.

#include <string>
#include <vector>

#include "detect/detect_report.h"

namespace tolvane {

struct SummaryLine {
    bool warn = false;
    std::string text;
};

// The lines, in order: the count, then each install with its flavours and their
// account-level files, then one warning per note. Pure code.
std::vector<SummaryLine> detect_summary_lines(const std::vector<GameInstall>& installs,
                                              const std::vector<std::string>& notes,
                                              bool override_only);

// Writes those lines to the log.
void log_detect_summary(const std::vector<GameInstall>& installs,
                        const std::vector<std::string>& notes, bool override_only);

}  // namespace tolvane
