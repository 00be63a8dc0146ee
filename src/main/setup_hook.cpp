/*
 * Wires the tray run into the shell. on_setup registers the upload-status sink, detects installs
 * and starts the watcher under the managed AppState, then builds the four menu items, the menu and
 * the tray icon, stopping at the first failure. The disabled status item goes to set_status_item
 * so that later upload results can rewrite its text. on_tray_menu_event maps a chosen id through
 * tray_menu_action to a window, browser or exit action, and hide_on_close turns a close request
 * into a hide.
 */
#include "main/setup_hook.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app_config/build_app_context.h"
#include "core/config.h"
#include "detect/scan_installs.h"
#include "main/app_state.h"
#include "main/open_url.h"
#include "main/restart_watcher.h"
#include "main/shell_status.h"
#include "main/tray_menu.h"
#include "sync/upload_state.h"

namespace tolvane {

namespace {

// Turns the string_view ids and texts into the owned strings that shell::MenuItem::create takes.
Result<shell::MenuItem> make_item(const shell::AppHandle& app, std::string_view id,
                                  std::string_view text, bool enabled) {
    return shell::MenuItem::create(app, std::string(id), std::string(text), enabled);
}

}  // namespace

Result<void> on_setup(const shell::AppHandle& app) {
    set_app_handle(std::make_shared<ShellUploadStatusSink>(app));

    const DetectReport report = scan_installs(load_config());
    auto state = app.state<AppState>();
    // A missing AppState is a wiring fault, so the run stops on the spot instead of returning an
    // error.
    if (!state)
        app_state_unmanaged_panic();
    // This also starts the first upload pass, which is why the status text below is read only
    // after it.
    restart_watcher(*state, report);

    auto show = make_item(app, MENU_SHOW_ID, MENU_SHOW_TEXT, true);
    if (!show)
        return Error{show.error()};
    auto open = make_item(app, MENU_OPEN_ID, MENU_OPEN_TEXT, true);
    if (!open)
        return Error{open.error()};
    auto quit = make_item(app, MENU_QUIT_ID, MENU_QUIT_TEXT, true);
    if (!quit)
        return Error{quit.error()};

    // Read after the first upload pass has started: a result it records before
    // this point is already in the first status text.
    const std::string status = status_text(current_upload_state());
    // Disabled, so choosing it does nothing; tray_menu_action would map its id to None anyway.
    auto last = make_item(app, MENU_STATUS_ID, status, false);
    if (!last)
        return Error{last.error()};
    set_status_item(std::make_shared<ShellStatusItem>(last.value()));

    // The list order is the menu order: the status line on top, then show, open and quit.
    auto menu =
        shell::Menu::with_items(app, {last.value(), show.value(), open.value(), quit.value()});
    if (!menu)
        return Error{menu.error()};

    shell::TrayIconBuilder tray{std::string(TRAY_ICON_ID)};
    tray.tooltip(tray_tooltip(status)).menu(menu.value()).on_menu_event(on_tray_menu_event);
    if (const auto& icon = app.default_window_icon())
        tray.icon(*icon);
    if (auto built = tray.build(app); !built)
        return Error{built.error()};
    return {};
}

void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
    switch (tray_menu_action(event.id)) {
        case TrayMenuAction::ShowWindow:
            if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
                // Each is tried on its own; neither failure is worth a word.
                (void)window->show();
                (void)window->set_focus();
            }
            break;
        case TrayMenuAction::OpenDashboard:
            open_url(dashboard_address());
            break;
        case TrayMenuAction::Quit:
            // Asks the loop to end; run_tray returns this 0 as the exit code.
            app.exit(0);
            break;
        case TrayMenuAction::None:
            break;
    }
}

void hide_on_close(const shell::Window& window, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested)
        return;
    event.prevent_close();
    (void)window.hide();
}

void app_state_unmanaged_panic() {
    std::fputs(
        "error while running Tolvane: the managed state AppState was asked for before "
        "it was registered with the shell\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(shell::FATAL_EXIT_CODE);
}

}  // namespace tolvane
