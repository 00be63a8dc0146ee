/*
 * Assembles the desktop shell for the tray run and runs its loop. The shell log is connected first
 * so that the builder's messages reach the program's log. The app context is built on the config
 * thread and the display is checked before the app is built. Any failure before the loop prints
 * one line to stderr and returns FATAL_EXIT_CODE.
 */
#include "main/tray_run.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app_config/build_app_context.h"
#include "app_config/config_thread.h"
#include "app_config/embedded_pages.h"
#include "common/path_join.h"
#include "core/data_dir.h"
#include "main/app_state.h"
#include "main/desktop_check.h"
#include "main/page_commands.h"
#include "main/setup_hook.h"
#include "main/shell_log_sink.h"
#include "shell/app.h"

namespace tolvane {

namespace {

// Writes the line, a line feed and a flush to stderr, then gives run_tray the fatal code to
// return.
int fatal_stop(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return shell::FATAL_EXIT_CODE;
}

}  // namespace

int run_tray() {
    connect_shell_log();
    shell::Builder builder;
    builder.manage(std::make_shared<AppState>());
    builder.invoke_handler(invoke_handler);
    builder.setup(on_setup);
    builder.on_window_event(hide_on_close);
    builder.window_host({.browser_override_env = L"TOLVANE_WEBVIEW_BROWSER",
                         .browser_size_env = L"TOLVANE_WEBVIEW_SIZE",
                         .browser_raise_env = L"TOLVANE_WEBVIEW_RAISE",
                         .profile_dir = join_path(app_data_dir(), L"webview")});

    auto context = build_app_context_on_config_thread(embedded_page_files(), build_app_context);
    if (!context)
        return fatal_stop(context.error());

    // Without a display the shell would run with neither window nor tray icon;
    // say so rather than fail obscurely later.
    if (auto desktop = check_desktop_available(); !desktop) {
        // Checked after the context is built, so a context error is the one reported when both
        // would fail.
        return fatal_stop("error while running Tolvane: " + desktop.error());
    }

    auto app = builder.build(std::move(context).value());
    if (!app)
        return fatal_stop("error while running Tolvane: " + app.error());
    return app.value().run();
}

}  // namespace tolvane
