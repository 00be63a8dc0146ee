#pragma once
// The tray icon's identity, its menu's items and what choosing each one means.
// Pure code: the setup hook turns these into shell objects.

#include <string>
#include <string_view>

namespace tolvane {

// The tray icon's id, under which upload results find it to change its tooltip.
inline constexpr std::string_view TRAY_ICON_ID = "main";

// The menu, top to bottom: the disabled status line, then three commands.
inline constexpr std::string_view MENU_STATUS_ID = "last";
inline constexpr std::string_view MENU_SHOW_ID = "show";
inline constexpr std::string_view MENU_SHOW_TEXT = "Show Tolvane";
inline constexpr std::string_view MENU_OPEN_ID = "open";
inline constexpr std::string_view MENU_OPEN_TEXT = "Open dashboard";
inline constexpr std::string_view MENU_QUIT_ID = "quit";
inline constexpr std::string_view MENU_QUIT_TEXT = "Quit";

enum class TrayMenuAction { None, ShowWindow, OpenDashboard, Quit };

// The action of a chosen item: ids are compared exactly; the status line and
// anything unknown do nothing.
TrayMenuAction tray_menu_action(std::string_view item_id);

// "Tolvane", a line feed, then the status text.
std::string tray_tooltip(std::string_view status_text);

}  // namespace tolvane
