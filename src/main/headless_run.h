#pragma once

#include "main/command_line.h"

namespace tolvane {

// Detects once, then runs each requested step in its fixed order: report file,
// pairing, upload pass, watch. Whatever the steps achieve, the run ends normally.
void run_headless(const ArgumentList& args, const RunChoice& choice);

}  // namespace tolvane
