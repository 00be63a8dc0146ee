/*
 * Checks that tray_menu_action maps only the exact ids "show", "open" and "quit" to actions, and
 * the other tested ids, the status line's "last" among them, to None. It also checks that
 * tray_tooltip puts the product name on a line above the status.
 */
#include "main/tray_menu.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(TrayMenu, ActionsFollowTheExactId) {
    const struct {
        const char* id;
        TrayMenuAction action;
    } cases[] = {
        {"show", TrayMenuAction::ShowWindow},
        {"open", TrayMenuAction::OpenDashboard},
        {"quit", TrayMenuAction::Quit},
        // The status line, other case, other length, nothing.
        {"last", TrayMenuAction::None},
        {"Show", TrayMenuAction::None},
        {"QUIT", TrayMenuAction::None},
        {"show ", TrayMenuAction::None},
        {"sho", TrayMenuAction::None},
        {"", TrayMenuAction::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_menu_action(c.id), c.action) << '"' << c.id << '"';
    }
}

TEST(TrayMenu, TooltipIsTheNameOverTheStatus) {
    EXPECT_EQ(tray_tooltip("Last upload: none yet"), "Tolvane\nLast upload: none yet");
}

}  // namespace
}  // namespace tolvane
