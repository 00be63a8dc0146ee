#pragma once
// The application's insides, shared by the loop, the tray and the facilities.
// Not part of the shell's interface.

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/app.h"
#include "shell/page_host/server.h"
#include "shell/page_host/sessions.h"
#include "shell/tray.h"
#include "shell/win_handles.h"
#include "shell/window_record.h"

namespace shell {

struct MenuItemState {
    std::string id;
    mutable std::mutex lock;  // guards text and enabled
    std::string text;
    bool enabled = true;
};

struct MenuState {
    std::vector<MenuItem> items;
};

// A popup menu of the items as they read now; item i chooses the command i + 1.
// Empty when the system cannot make it. Loop thread only.
UniqueMenu make_popup_menu(const std::vector<MenuItem>& items);

struct TrayIconState {
    std::weak_ptr<AppCore> core;
    std::string id;
    UINT uid = 0;
    UniqueIcon icon;  // may be empty
    std::optional<Menu> menu;
    MenuEventHandler on_menu_event;
    bool show_menu_on_left_click = true;
    bool added = false;       // loop thread only
    mutable std::mutex lock;  // guards tooltip
    std::wstring tooltip;
};

struct AppCore : std::enable_shared_from_this<AppCore> {
    AppContext context;
    WindowHostOptions host_options;
    CommandHandler command_handler;
    SetupHook setup_hook;
    WindowEventHandler window_event_handler;
    std::map<std::type_index, std::shared_ptr<void>> states;  // fixed once built

    DWORD loop_thread = 0;
    UniqueWindow message_window;  // closures posted from other threads
    UniqueWindow tray_window;     // tray notifications and session-end broadcasts
    UINT taskbar_created = 0;

    std::mutex post_lock;  // guards accepting_posts against the window going away
    bool accepting_posts = false;

    std::unique_ptr<TaskRuntime> tasks;
    std::shared_ptr<PageSessions> sessions;
    std::unique_ptr<PageServer> server;

    // Window labels never change after build; the records are touched on the
    // loop thread only.
    std::vector<std::unique_ptr<WindowRecord>> windows;

    std::mutex tray_lock;  // guards trays (looked up from any thread)
    std::map<std::string, std::shared_ptr<TrayIconState>> trays;
    UINT next_tray_uid = 1;

    bool ran = false;

    // Runs the closure on the loop thread: at once when called there, else
    // posted. false when it cannot be posted (the closure is dropped).
    bool post(std::function<void()> closure);
    bool on_loop() const { return ::GetCurrentThreadId() == loop_thread; }
    // Hands a page's call to the loop thread, which dispatches it; the call
    // and what it holds (arguments, budget lease) live until it has run, or
    // until it is dropped unrun. A call that cannot be posted is refused
    // through its resolver. Any thread.
    void queue_call(BridgeCall call);

    WindowRecord* window(std::string_view label);
    std::string page_address(const WindowRecord& w) const;

    // Loop thread only.
    void show_window(WindowRecord& w, bool focus);
    void hide_window(WindowRecord& w);
    void request_close(WindowRecord& w);
    void on_streams_changed(const std::string& label);
    void check_closed(std::size_t index);
    void stop_close_checks();
    void shutdown();
    void dispatch(BridgeCall call);
    void dispatch_facility(BridgeCall& call);
    void add_tray_icon(TrayIconState& tray);
    void update_tray_tooltip(TrayIconState& tray);
    void remove_tray_icons();
    void on_tray_message(UINT uid, UINT mouse_message);
    void request_exit(int code);
};

}  // namespace shell
