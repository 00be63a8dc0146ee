/*
 * Each method locks the weak core and rebuilds an AppHandle from it for a single call, then sets
 * the tooltip of the icon found by TRAY_ICON_ID or emits the page event.
 */
#include "main/shell_status.h"

#include <string>

#include "main/tray_menu.h"

namespace tolvane {

namespace {

// The event the page listens to for new upload results.
constexpr std::string_view UPLOAD_STATUS_EVENT = "upload-status";

}  // namespace

// False when the core is gone, no icon has that id, or setting the tooltip fails.
bool ShellUploadStatusSink::show_in_tray(std::string_view status_text) {
    auto core = core_.lock();
    if (!core)
        return false;
    auto tray = shell::AppHandle(std::move(core)).tray_by_id(TRAY_ICON_ID);
    return tray && tray->set_tooltip(tray_tooltip(status_text));
}

void ShellUploadStatusSink::send_to_page(std::string_view state_json) {
    if (auto core = core_.lock())
        (void)shell::AppHandle(std::move(core)).emit(UPLOAD_STATUS_EVENT, std::string(state_json));
}

}  // namespace tolvane
