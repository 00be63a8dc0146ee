#pragma once
// The application: built once from an AppContext, it runs a Win32 message loop
// on the calling (main) thread, hosts the pages of its windows, owns the tray
// icons, the managed state and the task runtime. Requests from other threads
// are marshalled onto the loop; after shutdown they are dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/invocation.h"
#include "shell/task_runtime.h"
#include "shell/tray.h"

namespace shell {

struct AppCore;
class AppHandle;

// Exit code of a fatal stop, after its message on standard error: the setup
// hook failed, or the program could not build the shell at all.
inline constexpr int FATAL_EXIT_CODE = 101;

// A window, found by its label. It shows the application's page in a browser
// window of its own. Copies refer to the same window.
class Window {
  public:
    const std::string& label() const { return label_; }

    // Any thread (marshalled onto the loop when called elsewhere). A window that
    // was closed or whose browser is gone is started again. Errors are those of
    // the request itself; what the browser then does is not reported.
    tolvane::Result<void> show() const;
    tolvane::Result<void> hide() const;
    tolvane::Result<void> set_focus() const;

    Window(std::weak_ptr<AppCore> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}

  private:
    std::weak_ptr<AppCore> core_;
    std::string label_;
};

struct WindowEvent {
    enum class Kind {
        CloseRequested,  // the user closed the browser window (its page went away)
        Destroyed,       // a close that was not prevented: the window is gone
    };
    Kind kind = Kind::CloseRequested;

    // Inside a close request: keep the window. It then counts as hidden, and
    // show() brings it back.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    bool close_prevented_ = false;
};

// Called on the loop thread for each command a page invokes. Returns whether it
// handles the name; when it returns false it must leave the resolver alone, and
// the shell refuses the call with "Command {name} not found".
using CommandHandler = std::function<bool(const AppHandle& app, Invocation& invocation)>;
// Called once on the loop thread, after the windows are made. An error is fatal.
using SetupHook = std::function<tolvane::Result<void>(const AppHandle& app)>;
// Called on the loop thread for every window's events.
using WindowEventHandler = std::function<void(const Window& window, WindowEvent& event)>;

struct WindowHostOptions {
    // Name of an environment variable that, when set to a non-empty value,
    // names a program to start with the page address as its one argument in
    // place of the browser. Empty: none.
    std::wstring browser_override_env;
    // Name of the variable in which the override program is told the window's
    // inner size in logical pixels, as WIDTHxHEIGHT. Empty: it is not told.
    std::wstring browser_size_env;
    // Name of an environment variable that, when set to a non-empty value,
    // names a program to start with the page address as its one argument when
    // a window is shown while its page is open but the system lists none of its
    // browser's windows (a Unix program under Wine): it brings that window
    // forward. Empty: none.
    std::wstring browser_raise_env;
    // The browser's own profile folder (created when missing). Empty: the
    // browser's default profile.
    std::wstring profile_dir;
};

// A cheap, copyable handle of the running application. Every member may be
// called from any thread unless it says otherwise.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // The managed state of that type, or nullptr when none was registered.
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_by_type(std::type_index(typeid(T))));
    }

    std::optional<Window> get_window(std::string_view label) const;
    std::optional<TrayIcon> tray_by_id(std::string_view id) const;
    const std::optional<RgbaImage>& default_window_icon() const;
    const AppContext& context() const;

    // Sends the event with its compact JSON payload to every page listening for
    // it. false once the application has ended.
    bool emit(std::string_view event, std::string json_payload) const;

    // Ends the event loop; run() then returns the code. Any thread.
    void exit(int code) const;

    // Runs the closure on the loop thread (now, when called there). false when
    // it cannot be posted (the application has ended); the closure is dropped.
    bool run_on_loop(std::function<void()> closure) const;

    bool on_loop_thread() const;

    TaskRuntime& tasks() const;

    // The address the window's browser is given (loopback, with the window's
    // key in the fragment); none for an unknown label or before run().
    std::optional<std::string> page_address(std::string_view label) const;

    const std::shared_ptr<AppCore>& core() const { return core_; }

  private:
    std::shared_ptr<void> state_by_type(std::type_index type) const;

    std::shared_ptr<AppCore> core_;
};

class App {
  public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    // Runs the event loop on the calling thread until exit is requested and
    // returns the exit code: on start it serves the pages, makes the windows
    // that are created at start, then calls the setup hook (whose failure
    // prints a message on standard error and gives FATAL_EXIT_CODE).
    // Call once, from the thread that built the application.
    int run();

    AppHandle handle() const;

  private:
    friend class Builder;
    explicit App(std::shared_ptr<AppCore> core);
    std::shared_ptr<AppCore> core_;
};

// Collects what the application registers before it runs. Default settings.
class Builder {
  public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    template <class T>
    Builder& manage(std::shared_ptr<T> state) {
        return manage_erased(std::type_index(typeid(T)), std::move(state));
    }
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& window_host(WindowHostOptions options);

    // Makes the loop's message window, the page server and the task runtime.
    // Call on the thread that will run(). Errors describe what could not be made.
    tolvane::Result<App> build(AppContext context);

  private:
    Builder& manage_erased(std::type_index type, std::shared_ptr<void> state);

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace shell
