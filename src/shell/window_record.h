#pragma once
// What the application knows of one of its windows: its settings, its page key,
// and the browser processes that may hold its page. The records are touched on
// the loop thread only (state is also read elsewhere).

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/browser.h"

namespace shell {

// The loop window's timer that checks whether window i was closed has the id
// CLOSE_CHECK_TIMER + i.
inline constexpr UINT_PTR CLOSE_CHECK_TIMER = 100;

struct WindowRecord {
    WindowConfig config;
    std::string key_hex;
    enum class State { NotStarted, Shown, Hidden, Destroyed };
    std::atomic<State> state{State::NotStarted};
    // Every browser started for the page that may still run, the newest last. A
    // browser already running on the same profile takes a new page over from the
    // process just started, so the page's window may belong to any of them.
    std::vector<std::unique_ptr<BrowserProcess>> browsers;
    std::string title;
    ULONGLONG launched_at = 0;
    // The user closed the page. Its browser may run on without any window
    // (browsers keep such processes for later), so only starting the page
    // again brings it back.
    bool page_closed = false;

    bool browser_running() const;
    // false when no browser had a window to show.
    bool show_browser_windows(bool focus);
    void hide_browser_windows();
    void close_browser_windows();
};

}  // namespace shell
