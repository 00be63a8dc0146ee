#include <windows.h>

#include "main/desktop_check.h"
#include "shell/win_handles.h"

namespace tolvane {

Result<void> check_desktop_available() {
    // The dialog class, a system class named by its atom: nothing needs
    // registering, and the common-controls manifest redirects nothing (a
    // class named by text, such as "STATIC", would load that library for the
    // whole run). Never shown.
    const shell::UniqueWindow probe(
        ::CreateWindowExW(0, WC_DIALOG, L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    if (!probe) {
        return Error{"no desktop display is available to show the window and the tray icon"};
    }
    return {};
}

}  // namespace tolvane
