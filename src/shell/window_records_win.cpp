// The application's windows. Each window is a browser window showing the
// window's page; the shell cannot watch that window directly, so it watches the
// page instead: while the page is open it keeps an event stream open to the
// page host. When a shown window has had no stream for CLOSE_GRACE_MS (a
// reload reconnects well within it), the user counts as having closed it, and
// the window-event handler decides whether it closes or only hides. Show brings
// the browser's windows forward while the page is there, and starts the page
// again once it is gone, whatever the old browser process still does.
// Everything here runs on the loop thread, except Window's requests, which are
// posted there.

#include <algorithm>

#include "common/utf.h"
#include "shell/app_core.h"
#include "shell/page_host/guard.h"

namespace shell {
namespace {

constexpr UINT CLOSE_GRACE_MS = 1500;
// A browser just started has not loaded the page yet: it counts as there.
constexpr ULONGLONG STARTING_GRACE_MS = 10000;

std::wstring environment_value(const std::wstring& name) {
    const DWORD needed = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (needed <= 1)
        return {};
    std::wstring value(needed, L'\0');
    value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), needed));
    return value;
}

}  // namespace

// ---- WindowRecord ----------------------------------------------------------

bool WindowRecord::browser_running() const {
    return std::any_of(browsers.begin(), browsers.end(),
                       [](const auto& b) { return b->running(); });
}

bool WindowRecord::show_browser_windows(bool focus) {
    bool shown = false;
    for (auto& b : browsers)
        shown = b->show_windows(focus) || shown;
    return shown;
}

void WindowRecord::hide_browser_windows() {
    for (auto& b : browsers)
        b->hide_windows();
}

void WindowRecord::close_browser_windows() {
    for (auto& b : browsers)
        b->close_windows();
}

// ---- AppCore: windows --------------------------------------------------------

WindowRecord* AppCore::window(std::string_view label) {
    for (auto& w : windows) {
        if (w->config.label == label)
            return w.get();
    }
    return nullptr;
}

std::string AppCore::page_address(const WindowRecord& w) const {
    std::string page = w.config.page;
    if (page.empty() || page.front() != '/')
        page.insert(page.begin(), '/');
    return loopback_origin(server->port()) + page + "#" + w.key_hex;
}

void AppCore::show_window(WindowRecord& w, bool focus) {
    if (w.state == WindowRecord::State::Destroyed)
        return;
    const bool starting =
        !w.browsers.empty() && ::GetTickCount64() - w.launched_at < STARTING_GRACE_MS;
    const bool page_open = sessions->live_streams(w.config.label) > 0;
    const bool page_there = page_open || (!w.page_closed && (w.browser_running() || starting));
    if (page_there) {
        // A window that the system does not list is brought forward by a
        // program of the browser's side, once its page is there to show.
        if (!w.show_browser_windows(focus) && page_open &&
            !host_options.browser_raise_env.empty()) {
            const std::wstring raiser = environment_value(host_options.browser_raise_env);
            if (!raiser.empty())
                start_window_raiser(raiser, tolvane::utf8_to_utf16(page_address(w)));
        }
    } else {
        BrowserLaunch launch;
        launch.address = tolvane::utf8_to_utf16(page_address(w));
        if (!host_options.browser_override_env.empty())
            launch.override_program = environment_value(host_options.browser_override_env);
        launch.size_variable = host_options.browser_size_env;
        launch.profile_dir = host_options.profile_dir;
        launch.width = static_cast<int>(w.config.width + 0.5);
        launch.height = static_cast<int>(w.config.height + 0.5);
        std::erase_if(w.browsers, [](const auto& b) { return !b->running(); });
        if (auto started = BrowserProcess::launch(launch)) {
            w.browsers.push_back(std::move(started));
            w.launched_at = ::GetTickCount64();
            w.page_closed = false;
        }
    }
    w.state = WindowRecord::State::Shown;
}

void AppCore::hide_window(WindowRecord& w) {
    if (w.state == WindowRecord::State::Destroyed)
        return;
    w.hide_browser_windows();
    w.state = WindowRecord::State::Hidden;
}

void AppCore::request_close(WindowRecord& w) {
    if (w.state == WindowRecord::State::Destroyed)
        return;
    const Window handle(weak_from_this(), w.config.label);
    WindowEvent event;
    event.kind = WindowEvent::Kind::CloseRequested;
    if (window_event_handler)
        window_event_handler(handle, event);
    if (event.close_prevented()) {
        // The handler may already have hidden it; the browser's own window is
        // gone either way, so show() starts it again.
        if (w.state != WindowRecord::State::Hidden)
            hide_window(w);
        w.page_closed = true;
        return;
    }
    w.close_browser_windows();
    w.browsers.clear();
    w.state = WindowRecord::State::Destroyed;
    WindowEvent destroyed;
    destroyed.kind = WindowEvent::Kind::Destroyed;
    if (window_event_handler)
        window_event_handler(handle, destroyed);
}

void AppCore::on_streams_changed(const std::string& label) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowRecord& w = *windows[i];
        if (w.config.label != label)
            continue;
        if (sessions->live_streams(label) == 0 && w.state == WindowRecord::State::Shown) {
            ::SetTimer(message_window.get(), CLOSE_CHECK_TIMER + i, CLOSE_GRACE_MS, nullptr);
        } else {
            ::KillTimer(message_window.get(), CLOSE_CHECK_TIMER + i);
        }
    }
}

void AppCore::check_closed(std::size_t index) {
    ::KillTimer(message_window.get(), CLOSE_CHECK_TIMER + index);
    if (index >= windows.size())
        return;
    WindowRecord& w = *windows[index];
    if (w.state == WindowRecord::State::Shown && sessions->live_streams(w.config.label) == 0) {
        request_close(w);
    }
}

void AppCore::stop_close_checks() {
    for (std::size_t i = 0; i < windows.size(); ++i)
        ::KillTimer(message_window.get(), CLOSE_CHECK_TIMER + i);
}

// ---- AppHandle: windows --------------------------------------------------------

std::optional<Window> AppHandle::get_window(std::string_view label) const {
    WindowRecord* w = core_->window(label);
    if (w == nullptr || w->state == WindowRecord::State::Destroyed)
        return std::nullopt;
    return Window(core_, w->config.label);
}

std::optional<std::string> AppHandle::page_address(std::string_view label) const {
    WindowRecord* w = core_->window(label);
    if (w == nullptr || !core_->server)
        return std::nullopt;
    return core_->page_address(*w);
}

// ---- Window --------------------------------------------------------------------

namespace {

tolvane::Result<void> on_window(const std::weak_ptr<AppCore>& weak, const std::string& label,
                                std::function<void(AppCore&, WindowRecord&)> action) {
    auto core = weak.lock();
    if (!core)
        return tolvane::Error{"the application has ended"};
    if (core->window(label) == nullptr)
        return tolvane::Error{"no window " + label};
    const bool posted = core->post([weak, label, action = std::move(action)] {
        auto c = weak.lock();
        if (!c)
            return;
        if (WindowRecord* w = c->window(label))
            action(*c, *w);
    });
    if (!posted)
        return tolvane::Error{"the application has ended"};
    return {};
}

}  // namespace

tolvane::Result<void> Window::show() const {
    return on_window(core_, label_, [](AppCore& c, WindowRecord& w) { c.show_window(w, false); });
}

tolvane::Result<void> Window::hide() const {
    return on_window(core_, label_, [](AppCore& c, WindowRecord& w) { c.hide_window(w); });
}

tolvane::Result<void> Window::set_focus() const {
    return on_window(core_, label_, [](AppCore& c, WindowRecord& w) { c.show_window(w, true); });
}

}  // namespace shell
