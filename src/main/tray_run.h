#pragma once

namespace tolvane {

// Assembles the desktop shell and runs its event loop on this thread; returns
// the exit code the application asked for.
int run_tray();

}  // namespace tolvane
