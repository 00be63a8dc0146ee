#pragma once

namespace tolvane {

// The program's entry point: logs the start line, reads the command line and
// runs headless (returns 0) or as a tray application (returns the loop's code).
int app_main();

}  // namespace tolvane
