#pragma once
// What the tray run hands the shell beside the commands: the setup hook that
// builds the tray, the tray menu's handler and the close-to-hide rule.

#include "common/result.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace tolvane {

// Event-loop thread, once, after the window main exists: keeps the handle for
// upload results, detects, restarts the watcher and builds the tray icon
// "main" with its menu. A failure to make the menu or the icon is returned
// (and is fatal to the run).
Result<void> on_setup(const shell::AppHandle& app);

// "show" brings the window main back with the focus, "open" opens the
// dashboard, "quit" ends the run with exit code 0; other ids do nothing.
void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);

// A close request only hides the window: the program lives on in the tray.
void hide_on_close(const shell::Window& window, shell::WindowEvent& event);

// The fatal stop for a wiring fault: the AppState was asked for before the
// shell was given one.
[[noreturn]] void app_state_unmanaged_panic();

}  // namespace tolvane
