// Placeholder until the event loop lands: builds, registers, refuses to run.
#include <map>
#include <typeindex>

#include "shell/app.h"

namespace shell {

// Holds only the context, the registered states and a task runtime kept by value; context(),
// default_window_icon(), state() and tasks() read these, and the other handle members answer
// without touching the core.
struct AppCore {
    AppContext context;
    std::map<std::type_index, std::shared_ptr<void>> states;
    TaskRuntime tasks;
};

// Keeps only the managed states; the handlers, setup hook and host options given to the builder
// are accepted and discarded.
struct Builder::Parts {
    std::map<std::type_index, std::shared_ptr<void>> states;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
// Registering the same type twice keeps the later state, because the map entry is overwritten.
Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> state) {
    parts_->states[type] = std::move(state);
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler) {
    return *this;
}
Builder& Builder::setup(SetupHook) {
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler) {
    return *this;
}
Builder& Builder::window_host(WindowHostOptions) {
    return *this;
}
// Copies the states rather than moving them, so the builder keeps its registrations; nothing here
// can fail, so the result always holds an App.
tolvane::Result<App> Builder::build(AppContext context) {
    auto core = std::make_shared<AppCore>();
    core->context = std::move(context);
    core->states = parts_->states;
    return App(core);
}

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;
int App::run() {
    return SETUP_FAILURE_EXIT_CODE;
}
AppHandle App::handle() const {
    return AppHandle(core_);
}

// Gives nullptr for a type never passed to manage(); AppHandle::state<T> then casts that null to
// an empty std::shared_ptr<T>.
std::shared_ptr<void> AppHandle::state_by_type(std::type_index type) const {
    auto it = core_->states.find(type);
    return it == core_->states.end() ? nullptr : it->second;
}
std::optional<Window> AppHandle::get_window(std::string_view) const {
    return std::nullopt;
}
std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view) const {
    return std::nullopt;
}
const std::optional<RgbaImage>& AppHandle::default_window_icon() const {
    return core_->context.default_window_icon;
}
const AppContext& AppHandle::context() const {
    return core_->context;
}
// Answers false, as an ended application would, so callers treat the event as undelivered.
bool AppHandle::emit(std::string_view, std::string) const {
    return false;
}
void AppHandle::exit(int) const {}
bool AppHandle::run_on_loop(std::function<void()>) const {
    return false;
}
// false on every thread, including the one that built the application.
bool AppHandle::on_loop_thread() const {
    return false;
}
TaskRuntime& AppHandle::tasks() const {
    return core_->tasks;
}
std::optional<std::string> AppHandle::page_address(std::string_view) const {
    return std::nullopt;
}

// Each window request fails with an error without looking at the core or the label.
tolvane::Result<void> Window::show() const {
    return tolvane::Error{"not yet"};
}
tolvane::Result<void> Window::hide() const {
    return tolvane::Error{"not yet"};
}
tolvane::Result<void> Window::set_focus() const {
    return tolvane::Error{"not yet"};
}

struct MenuItemState {
    std::string id;
};
struct MenuState {
    std::vector<MenuItem> items;
};
struct TrayIconState {
    std::string id;
};

// Every factory here, for menu items, menus and tray icons, returns an error, so none of these
// objects is made through them.
tolvane::Result<MenuItem> MenuItem::create(const AppHandle&, std::string, std::string, bool) {
    return tolvane::Error{"not yet"};
}
const std::string& MenuItem::id() const {
    return state_->id;
}
std::string MenuItem::text() const {
    return {};
}
bool MenuItem::enabled() const {
    return false;
}
void MenuItem::set_text(std::string_view) const {}
void MenuItem::set_enabled(bool) const {}
tolvane::Result<Menu> Menu::with_items(const AppHandle&, std::vector<MenuItem>) {
    return tolvane::Error{"not yet"};
}
const std::vector<MenuItem>& Menu::items() const {
    return state_->items;
}
const std::string& TrayIcon::id() const {
    return state_->id;
}
bool TrayIcon::set_tooltip(std::string_view) const {
    return false;
}
// The tray builder's setters store their values so chained calls work as usual; build() below
// still gives an error.
TrayIconBuilder& TrayIconBuilder::icon(RgbaImage image) {
    icon_ = std::move(image);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
    tooltip_ = std::move(text);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
    menu_ = std::move(menu);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
    on_menu_event_ = std::move(handler);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool show) {
    show_menu_on_left_click_ = show;
    return *this;
}
tolvane::Result<TrayIcon> TrayIconBuilder::build(const AppHandle&) {
    return tolvane::Error{"not yet"};
}

}  // namespace shell
