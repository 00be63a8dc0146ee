#pragma once
// The one fixed description the desktop shell is built from in a tray run.

#include "shell/app_context.h"

namespace tolvane {

// Label of the program's one window; the tray menu and the permission table
// find the window by it.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// Everything here is compiled into the program; only the default window icon is
// read (from the executable's own icon resource). Never fails: an icon that
// cannot be loaded only leaves the default window icon empty.
shell::AppContext build_app_context(shell::PageFiles pages);

// The parts of the context that need no system call, for callers and tests
// that want them alone.
shell::AppSettings app_settings();
shell::PackageInfo package_info();

}  // namespace tolvane
