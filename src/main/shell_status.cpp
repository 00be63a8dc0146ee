#include "main/shell_status.h"

#include <string>

namespace tolvane {

bool ShellStatusHandle::set_tray_tooltip(std::string_view icon_id, std::string_view text) {
    auto core = core_.lock();
    if (!core)
        return false;
    auto tray = shell::AppHandle(std::move(core)).tray_by_id(icon_id);
    return tray && tray->set_tooltip(text);
}

void ShellStatusHandle::emit_event(std::string_view event, std::string_view json_payload) {
    if (auto core = core_.lock())
        (void)shell::AppHandle(std::move(core)).emit(event, std::string(json_payload));
}

}  // namespace tolvane
