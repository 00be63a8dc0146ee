/*
 * Maps menu ids to actions by exact comparison and builds the tooltip text.
 */
#include "main/tray_menu.h"

#include "common/fixed_values.h"

namespace tolvane {

TrayMenuAction tray_menu_action(std::string_view item_id) {
    if (item_id == MENU_SHOW_ID)
        return TrayMenuAction::ShowWindow;
    if (item_id == MENU_OPEN_ID)
        return TrayMenuAction::OpenDashboard;
    if (item_id == MENU_QUIT_ID)
        return TrayMenuAction::Quit;
    return TrayMenuAction::None;
}

// An empty status still yields the product name followed by the line feed.
std::string tray_tooltip(std::string_view status_text) {
    std::string out(PRODUCT_NAME);
    out += '\n';
    out += status_text;
    return out;
}

}  // namespace tolvane
