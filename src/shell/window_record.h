#pragma once
// What the application knows of one of its windows: its settings, its page key,
// and the browser process that shows its page. The records are touched on
// the loop thread only (state is also read elsewhere).

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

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
    std::unique_ptr<BrowserProcess> browser;
    std::string title;
    ULONGLONG launched_at = 0;
};

}  // namespace shell
