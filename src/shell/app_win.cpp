// The event loop: the main thread's message loop with two hidden windows. A
// message-only window takes closures posted from other threads (each closure is
// owned by its message: freed when posting fails, dropped unrun after
// shutdown). A top-level window that is never shown takes the tray's
// notifications and the broadcasts a message-only window never receives
// (TaskbarCreated, session end); it is also what the tray menu makes
// foreground.

#include "shell/app_core.h"

#include <ntsecapi.h>

#include <cstdio>

#include "common/win_error.h"
#include "shell/page_host/guard.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

// Private message numbers above WM_APP: one carries a heap Closure pointer in lParam to the
// message window, the other is the tray callback whose wParam is the icon's uid and whose low word
// of lParam is the mouse message.
constexpr UINT WM_APP_CLOSURE = WM_APP + 1;
constexpr UINT WM_APP_TRAY = WM_APP + 2;

// Both classes are registered with window_proc; handle_message tells the windows apart by
// comparing with message_window, not by class.
const wchar_t* const LOOP_CLASS = L"ShellLoopWindow";
const wchar_t* const TRAY_CLASS = L"ShellTrayWindow";

using Closure = std::function<void()>;

// Routes by window: the message-only window runs closures and close-check timers, the other window
// gets tray, taskbar-restart and session-end messages; anything unhandled goes to DefWindowProcW.
LRESULT handle_message(AppCore& core, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd == core.message_window.get()) {
        if (msg == WM_APP_CLOSURE) {
            // Ownership of the closure comes back here, so it is freed when this returns even if
            // running it throws; an empty function is freed without being called.
            std::unique_ptr<Closure> closure(reinterpret_cast<Closure*>(lparam));
            if (closure && *closure)
                (*closure)();
            return 0;
        }
        // Timer ids from CLOSE_CHECK_TIMER upward stand for windows by index: id CLOSE_CHECK_TIMER
        // + 2 checks the window at index 2.
        if (msg == WM_TIMER && wparam >= CLOSE_CHECK_TIMER) {
            core.check_closed(static_cast<std::size_t>(wparam - CLOSE_CHECK_TIMER));
            return 0;
        }
    } else {
        if (msg == WM_APP_TRAY) {
            core.on_tray_message(static_cast<UINT>(wparam), LOWORD(lparam));
            return 0;
        }
        if (core.taskbar_created != 0 && msg == core.taskbar_created) {
            // The notification area came back (Explorer restarted): our icons
            // are gone from it and must be added again.
            std::vector<std::shared_ptr<TrayIconState>> trays;
            {
                // The trays are copied under tray_lock and re-added after it is released, so
                // add_tray_icon never runs while holding the lock other threads take for lookups.
                std::lock_guard guard(core.tray_lock);
                for (auto& [id, tray] : core.trays)
                    trays.push_back(tray);
            }
            for (auto& tray : trays) {
                // Clearing added first makes each icon count as not yet in the notification area.
                tray->added = false;
                core.add_tray_icon(*tray);
            }
            return 0;
        }
        // Agrees to the session ending; the cleanup waits for WM_ENDSESSION.
        if (msg == WM_QUERYENDSESSION)
            return TRUE;
        if (msg == WM_ENDSESSION) {
            // wParam is nonzero only when the session really ends; then the icons go at once and
            // the loop is asked to quit with code 0. A cancelled end changes nothing.
            if (wparam) {
                core.remove_tray_icons();
                core.request_exit(0);
            }
            return 0;
        }
    }
    return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
    // WM_NCCREATE carries the AppCore pointer passed to CreateWindowExW; storing it in
    // GWLP_USERDATA lets later messages find the core. Messages before it see no pointer and get
    // default handling.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* core = reinterpret_cast<AppCore*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The stored pointer is cleared on WM_NCDESTROY, yet this last message is still handled with
    // the value read just above.
    if (msg == WM_NCDESTROY)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (core == nullptr)
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    // Exceptions must not leave a system callback, so they are logged and the message falls to
    // default handling; a closure message returns 0 because its closure was already freed.
    try {
        return handle_message(*core, hwnd, msg, wparam, lparam);
    } catch (const std::exception& e) {
        shell_log(LogLevel::Warn, std::string("shell: event loop: ") + e.what());
    } catch (...) {
        shell_log(LogLevel::Warn, "shell: event loop: unknown error");
    }
    return msg == WM_APP_CLOSURE ? 0 : ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

tolvane::Result<void> register_class(const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    // A class already registered in this process is accepted, so a second build does not fail
    // here.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return tolvane::Error{"cannot register the event loop's window class: " +
                              tolvane::last_error_text()};
    }
    return {};
}

tolvane::Result<BridgeKey> random_key() {
    BridgeKey key{};
    // The system's generator through advapi32, which every tray run loads anyway;
    // bcrypt would bring its cryptography providers into memory for 32 bytes.
    if (!::RtlGenRandom(key.data(), static_cast<ULONG>(key.size()))) {
        // A generator failure becomes an error, which makes build() stop before any window gets a
        // key.
        return tolvane::Error{"cannot make the page key: the system's random generator failed"};
    }
    return key;
}

// Each line is flushed at once so the message is out before run() returns the fatal code.
void write_stderr(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::shared_ptr<AppCore> lock_core(const std::weak_ptr<AppCore>& weak) {
    return weak.lock();
}

}  // namespace

// ---- AppCore ---------------------------------------------------------------

bool AppCore::post(std::function<void()> closure) {
    // The closure goes on the heap so its pointer can ride in lParam; the unique_ptr frees it on
    // every path that does not hand it to a message.
    auto owned = std::make_unique<Closure>(std::move(closure));
    std::unique_lock guard(post_lock);
    // Read under post_lock, which shutdown takes to clear the flag, so once shutdown has begun no
    // new closure can enter the queue it drains.
    if (!accepting_posts)
        return false;
    // On the loop thread after run() has begun the closure runs inline with the lock released, so
    // it may post again; before run(), even loop-thread calls are queued until the loop pumps.
    if (on_loop() && ran) {
        guard.unlock();
        (*owned)();
        return true;
    }
    if (!::PostMessageW(message_window.get(), WM_APP_CLOSURE, 0,
                        reinterpret_cast<LPARAM>(owned.get()))) {
        return false;  // `owned` frees it
    }
    owned.release();  // the message owns it now
    return true;
}

void AppCore::queue_call(BridgeCall call) {
    // The resolver is copied before the call is moved away, so a refused post can still reject it.
    Resolver resolver = call.resolver;
    // A closure must be copyable and the call is not: it is shared, and goes
    // (with its arguments and budget lease) when the closure is run or dropped.
    auto held = std::make_shared<BridgeCall>(std::move(call));
    std::weak_ptr<AppCore> weak = weak_from_this();
    // The closure holds the core weakly, so a queued call does not keep the application alive; if
    // the core is gone when it runs, the call is destroyed without dispatch.
    if (!post([weak, held] {
            if (auto inner = lock_core(weak))
                inner->dispatch(std::move(*held));
        })) {
        resolver.reject("the application is shutting down");
    }
}

void AppCore::dispatch(BridgeCall call) {
    // Facility calls never reach the application's command handler.
    if (call.kind == BridgeCall::Kind::Facility) {
        dispatch_facility(call);
        return;
    }
    Invocation invocation{call.command, std::move(call.args), call.window_label, call.resolver};
    bool handled = false;
    try {
        // With no handler registered, handled stays false and every command is refused as not
        // found; a handler that throws rejects the call with its message instead.
        handled = command_handler && command_handler(AppHandle(shared_from_this()), invocation);
    } catch (const std::exception& e) {
        call.resolver.reject("command " + call.command + " failed: " + e.what());
        return;
    } catch (...) {
        call.resolver.reject("command " + call.command + " failed");
        return;
    }
    if (!handled)
        call.resolver.reject(command_not_found_text(call.command));
}

void AppCore::request_exit(int code) {
    // PostQuitMessage affects only the calling thread's queue, so other threads send it as a
    // closure to the loop; once posts are refused the request has no effect.
    if (on_loop()) {
        ::PostQuitMessage(code);
        return;
    }
    post([code] { ::PostQuitMessage(code); });
}

// Turning posts off first means closures arriving during teardown are refused rather than queued
// behind a window that is about to go.
void AppCore::shutdown() {
    {
        std::lock_guard guard(post_lock);
        accepting_posts = false;
    }
    // The page host goes first: its stop tells the pages that the program
    // ends, and their windows close with it. Removing a tray icon can take
    // seconds under Wine, which the windows should not wait for.
    if (server)
        server->stop();
    remove_tray_icons();
    for (auto& w : windows)
        w->close_browser_windows();
    if (tasks)
        tasks->shutdown();
    // Closures still queued were posted too late to run: free them unrun.
    MSG msg;
    // Only WM_APP_CLOSURE messages for the message window are removed; each pointer goes back into
    // a unique_ptr so it is freed unrun.
    while (::PeekMessageW(&msg, message_window.get(), WM_APP_CLOSURE, WM_APP_CLOSURE, PM_REMOVE)) {
        std::unique_ptr<Closure> dropped(reinterpret_cast<Closure*>(msg.lParam));
    }
    // The close-check timers stop before the window that receives them is destroyed.
    stop_close_checks();
    tray_window.reset();
    message_window.reset();
}

// ---- Builder ---------------------------------------------------------------

struct Builder::Parts {
    std::map<std::type_index, std::shared_ptr<void>> states;
    CommandHandler command_handler;
    SetupHook setup_hook;
    WindowEventHandler window_event_handler;
    WindowHostOptions host_options;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> state) {
    parts_->states[type] = std::move(state);
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    parts_->command_handler = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    parts_->setup_hook = std::move(hook);
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
    parts_->window_event_handler = std::move(handler);
    return *this;
}
Builder& Builder::window_host(WindowHostOptions options) {
    parts_->host_options = std::move(options);
    return *this;
}

tolvane::Result<App> Builder::build(AppContext context) {
    auto core = std::make_shared<AppCore>();
    core->context = std::move(context);
    core->states = parts_->states;
    core->command_handler = parts_->command_handler;
    core->setup_hook = parts_->setup_hook;
    core->window_event_handler = parts_->window_event_handler;
    core->host_options = parts_->host_options;
    // The building thread becomes the loop thread; on_loop compares against it, so run() must
    // happen on this thread.
    core->loop_thread = ::GetCurrentThreadId();

    for (const wchar_t* name : {LOOP_CLASS, TRAY_CLASS}) {
        if (auto r = register_class(name); !r)
            return tolvane::Error{r.error()};
    }
    // Both windows get the core's raw pointer as their create parameter; shutdown destroys them,
    // so they never outlive the core. HWND_MESSAGE makes this one message-only, while the hidden
    // popup tool window below can receive broadcasts.
    core->message_window.reset(::CreateWindowExW(0, LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                 nullptr, ::GetModuleHandleW(nullptr), core.get()));
    core->tray_window.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_CLASS, L"", WS_POPUP, 0, 0, 0,
                                              0, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                              core.get()));
    // An early return drops the core, and its UniqueWindow members destroy whichever window was
    // made.
    if (!core->message_window || !core->tray_window) {
        return tolvane::Error{"cannot make the event loop's window: " + tolvane::last_error_text()};
    }
    // RegisterWindowMessageW gives 0 on failure; handle_message tests for 0 so no message is
    // mistaken for TaskbarCreated.
    core->taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");

    std::vector<WindowKey> keys;
    // One fresh random key per configured window, kept in hex; the server gets the label and key
    // pairs, in window order.
    for (const WindowConfig& config : core->context.settings.windows) {
        auto key = random_key();
        if (!key)
            return tolvane::Error{key.error()};
        auto record = std::make_unique<WindowRecord>();
        record->config = config;
        record->title = config.title;
        record->key_hex = key_to_hex(key.value());
        keys.push_back({config.label, record->key_hex});
        core->windows.push_back(std::move(record));
    }

    std::weak_ptr<AppCore> weak = core;
    // The sessions callback may fire on any thread; it posts to the loop and locks the core again
    // there, so on_streams_changed runs on the loop thread and only while the core exists.
    core->sessions = std::make_shared<PageSessions>([weak](const std::string& label) {
        if (auto c = lock_core(weak)) {
            c->post([weak, label] {
                if (auto inner = lock_core(weak))
                    inner->on_streams_changed(label);
            });
        }
    });

    PageServerSetup setup;
    setup.pages = core->context.pages;
    setup.scripts = core->context.bridge_scripts;
    setup.product_name = core->context.settings.identity.product_name;
    setup.windows = keys;
    // The root page is the first window's page with a slash added: "index.html" becomes
    // "/index.html"; with no windows it is "/index.html".
    setup.root_page =
        core->windows.empty() ? "/index.html" : "/" + core->windows.front()->config.page;
    setup.sessions = core->sessions;
    // Page calls reach queue_call while the core lives; once it is gone they are rejected at once.
    setup.call_sink = [weak](BridgeCall call) {
        if (auto c = lock_core(weak)) {
            c->queue_call(std::move(call));
            return;
        }
        call.resolver.reject("the application is shutting down");
    };
    auto server = PageServer::start(std::move(setup));
    if (!server)
        return tolvane::Error{server.error()};
    core->server = std::move(server).value();

    // Posting is enabled last, after the server and task runtime exist, so nothing is queued while
    // build can still fail.
    core->tasks = std::make_unique<TaskRuntime>();
    {
        std::lock_guard guard(core->post_lock);
        core->accepting_posts = true;
    }
    return App(core);
}

// ---- App -------------------------------------------------------------------

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
// A built application that never ran is shut down here; after run() shutdown has already happened,
// and a moved-from App has no core.
App::~App() {
    if (core_ && !core_->ran)
        core_->shutdown();
}

AppHandle App::handle() const {
    return AppHandle(core_);
}

int App::run() {
    AppCore& core = *core_;
    core.ran = true;
    const AppHandle handle(core_);

    // Windows not created at start are skipped; an invisible one is only marked Hidden so a later
    // show() starts it.
    for (auto& w : core.windows) {
        if (!w->config.create_at_start)
            continue;
        if (w->config.visible) {
            core.show_window(*w, w->config.focus);
        } else {
            w->state = WindowRecord::State::Hidden;
        }
    }

    if (core.setup_hook) {
        std::string failure;
        try {
            if (auto r = core.setup_hook(handle); !r)
                failure = r.error();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error";
        }
        // On failure shutdown runs before returning, so the page host, tray icons and windows are
        // closed and queued closures are dropped.
        if (!failure.empty()) {
            write_stderr("error while setting up the application: " + failure);
            core.shutdown();
            return FATAL_EXIT_CODE;
        }
    }

    MSG msg{};
    int code = 0;
    for (;;) {
        // GetMessageW gives 0 for WM_QUIT, whose wParam is the code passed to PostQuitMessage, and
        // -1 on error, which ends the loop with code 1.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) {
            shell_log(LogLevel::Warn, "shell: event loop failed: " + tolvane::last_error_text());
            code = 1;
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    core.shutdown();
    return code;
}

// ---- AppHandle -------------------------------------------------------------

std::shared_ptr<void> AppHandle::state_by_type(std::type_index type) const {
    auto it = core_->states.find(type);
    return it == core_->states.end() ? nullptr : it->second;
}

// The shared state is copied under tray_lock, so the returned TrayIcon stays usable after its
// entry leaves the map.
std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view id) const {
    std::lock_guard guard(core_->tray_lock);
    auto it = core_->trays.find(std::string(id));
    if (it == core_->trays.end())
        return std::nullopt;
    return TrayIcon(it->second);
}

const std::optional<RgbaImage>& AppHandle::default_window_icon() const {
    return core_->context.default_window_icon;
}

const AppContext& AppHandle::context() const {
    return core_->context;
}

// The payload is sent from the loop thread; true only says the closure was posted, not that any
// page received the event.
bool AppHandle::emit(std::string_view event, std::string json_payload) const {
    std::weak_ptr<AppCore> weak = core_;
    return core_->post([weak, event = std::string(event), payload = std::move(json_payload)] {
        if (auto c = lock_core(weak))
            c->sessions->emit(event, payload);
    });
}

void AppHandle::exit(int code) const {
    core_->request_exit(code);
}

bool AppHandle::run_on_loop(std::function<void()> closure) const {
    return core_->post(std::move(closure));
}

bool AppHandle::on_loop_thread() const {
    return core_->on_loop();
}

TaskRuntime& AppHandle::tasks() const {
    // Non-null for any App that build() returned, since the runtime is made before posts are
    // enabled.
    return *core_->tasks;
}

}  // namespace shell
