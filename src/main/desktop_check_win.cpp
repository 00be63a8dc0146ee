#include <windows.h>

#include "main/desktop_check.h"
#include "shell/win_handles.h"

namespace tolvane {

Result<void> check_desktop_available() {
    // A system class, so nothing needs registering; never shown.
    const shell::UniqueWindow probe(
        ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    if (!probe) {
        return Error{"no desktop display is available to show the window and the tray icon"};
    }
    return {};
}

}  // namespace tolvane
